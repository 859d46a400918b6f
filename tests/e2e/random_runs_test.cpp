// Thousands of whole runs with random keys (2000: 20 blocks of 100): names
// drawn from existing, missing, forbidden and device names, numbers, answers,
// control bytes. None may crash or hang, none may write to the input, and each
// ends with a status of ours.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "support/headless_run.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"

namespace {

namespace fs = std::filesystem;

using varnok::testing::slurp;

std::string randomKeys(std::mt19937& random) {
  // The only file that can be read is the input (under several names), so
  // that no run may legitimately write over it.
  static const char* kNames[] = {
      "in.txt",  "IN.TXT",    "./in.txt", "link.txt", "missing.txt", "a*b",   "a,b",
      "\"a,b\"", "PIPE:",     "SCRN:",    "cons:",    "sub",         "sub/x", "nodir/x",
      "out.txt", "other.txt", "",         "C:x",      "in.txt\\",    "sub\\y"};
  static const char* kAnswers[] = {"y", "n", "q", "r", "Y", "", "  y  ", "yes", "x"};
  std::string keys;
  const int tokens = std::uniform_int_distribution<int>(1, 40)(random);
  for (int i = 0; i < tokens; ++i) {
    switch (std::uniform_int_distribution<int>(0, 5)(random)) {
      case 0:
      case 1:
        keys +=
            kNames[std::uniform_int_distribution<std::size_t>(0, std::size(kNames) - 1)(random)];
        keys += '\r';
        break;
      case 2:
        keys += std::to_string(std::uniform_int_distribution<int>(-300, 400)(random)) + "\r";
        break;
      case 3:
        keys += kAnswers[std::uniform_int_distribution<std::size_t>(
            0, std::size(kAnswers) - 1)(random)];
        keys += '\r';
        break;
      case 4:
        keys += static_cast<char>(std::uniform_int_distribution<int>(0, 31)(random));
        break;
      default:
        keys += static_cast<char>(std::uniform_int_distribution<int>(32, 255)(random));
        break;
    }
  }
  return keys;
}

// The runs come in blocks, each from a seed of its own, so that the blocks can
// run side by side (and a quick check can take one of them).
constexpr int kBlocks = 20;

class RandomRuns : public ::testing::TestWithParam<int> {};

TEST_P(RandomRuns, NeverCrashHangOrTouchTheInput) {
  const int block = GetParam();
  const varnok::testing::TemporaryFolder folder("random");
  const fs::path& dir = folder.path();
  std::string input;
  for (int i = 0; i < 300; ++i)
    input +=
        std::string(static_cast<std::size_t>(i % 90), static_cast<char>('a' + i % 26)) + "\r\n";
  std::ofstream(dir / "in.txt", std::ios::binary) << input;
  fs::create_symlink("in.txt", dir / "link.txt");
  fs::create_directory(dir / "sub");
  std::mt19937 random(424242 + static_cast<unsigned>(block));
  const char* asked = std::getenv("VARNOK_RANDOM_RUNS");  // runs in each block
  const int runs = asked != nullptr ? std::atoi(asked) : 100;
  for (int run = 0; run < runs; ++run) {
    const std::string keys = randomKeys(random);
    const varnok::testing::HeadlessRun outcome = varnok::testing::runHeadless(
        dir, keys,
        {.environment = {"ASAN_OPTIONS=detect_leaks=0"}, .deadline = std::chrono::seconds(20)});
    ASSERT_TRUE(outcome.status == 0 || outcome.status == 1)
        << "run " << run << " " << outcome.status << "\n"
        << outcome.errors << "\nkeys: " << keys;
    ASSERT_EQ(slurp(dir / "in.txt"), input) << "run " << run << " keys: " << keys;
    ASSERT_TRUE(fs::is_directory(dir / "sub")) << "run " << run;
    // What a run wrote goes, so that no later run can read it.
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename();
      if (name != "in.txt" && name != "link.txt" && name != "sub") fs::remove_all(entry.path());
    }
    for (const auto& entry : fs::directory_iterator(dir / "sub")) fs::remove_all(entry.path());
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, RandomRuns, ::testing::Range(0, kBlocks));

}  // namespace
