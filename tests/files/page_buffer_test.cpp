// Every buffer the kernel copies into or out of starts on a page: the input
// of a file, of a pipe, and each output buffer, the grown ones too, with a
// writer thread and without one. A size too large to round up to whole pages
// is memory that cannot be had.
#include "files/page_buffer.hpp"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include "files/byte_sources.hpp"
#include "files/output_buffer.hpp"
#include "support/temporary_folder.hpp"

namespace varnok {
namespace {

bool onAPage(const char* at) {
  return reinterpret_cast<std::uintptr_t>(at) % pageSize() == 0;
}

TEST(PageBuffer, StartsOnAPageWhateverItsSize) {
  for (std::size_t size :
       {std::size_t{1}, std::size_t{17}, pageSize() + 1, std::size_t{256 * 1024}}) {
    const PageBuffer buffer = pageBuffer(size);
    EXPECT_TRUE(onAPage(buffer.get())) << size;
    buffer.get()[size - 1] = 'x';  // the whole size is the caller's
  }
}

// Rounded up to whole pages, a size within a page of the largest would wrap
// round to a small one: it is memory that cannot be had, not a page.
TEST(PageBuffer, ASizeTooLargeToRoundUpCannotBeHad) {
  constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max();
  for (const std::size_t size : {kLargest, kLargest - pageSize() + 2}) {
    EXPECT_THROW(pageBuffer(size), std::bad_alloc) << size;
    EXPECT_FALSE(tryPageBuffer(size)) << size;
  }
}

TEST(KernelBuffers, TheInputOfAFileAndOfAPipeStartsOnAPage) {
  testing::TemporaryFolder folder("pages");
  const std::string name = folder / "in";
  std::ofstream(name, std::ios::binary) << std::string(600 * 1024, 'a');
  const int fd = ::open(name.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  FileSource file(fd, nullptr);
  std::size_t total = 0;
  for (std::string_view chunk = file.next(); !chunk.empty(); chunk = file.next()) {
    EXPECT_TRUE(onAPage(chunk.data()));
    total += chunk.size();
  }
  EXPECT_EQ(total, 600u * 1024);
  ::close(fd);

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ASSERT_EQ(::write(pipeFds[1], "abc\r\n", 5), 5);
  ::close(pipeFds[1]);
  DescriptorSource pipe(pipeFds[0], nullptr);
  const std::string_view chunk = pipe.next();
  EXPECT_EQ(chunk, "abc\r\n");
  EXPECT_TRUE(onAPage(chunk.data()));
  ::close(pipeFds[0]);
}

// With all the CPUs (a writer thread, the buffers growing to 2 MiB) and with
// one (no writer, the buffers staying small).
class OutputBuffersTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_EQ(::sched_getaffinity(0, sizeof all_, &all_), 0);
    if (GetParam()) {
      cpu_set_t one;
      CPU_ZERO(&one);
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all_)) {
          CPU_SET(cpu, &one);
          break;
        }
      }
      ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    }
  }
  void TearDown() override { ::sched_setaffinity(0, sizeof all_, &all_); }
  cpu_set_t all_;
};

TEST_P(OutputBuffersTest, EveryBufferStartsOnAPage) {
  testing::TemporaryFolder folder("pages");
  const std::string name = folder / "out";
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  OutputBuffer output;
  output.startFile(fd, true, RecordEnd::crLf);
  EXPECT_TRUE(onAPage(output.space()));
  const std::string record(1000, 'r');
  constexpr std::size_t kRecordBytes = 1002;  // with its 13 and 10
  std::size_t buffers = 1, largest = output.room();
  std::size_t room = output.room();
  for (int i = 0; i < 40 * 1024; ++i) {  // 40 MB: past the growth
    output.writeRecord(record, {});
    if (output.room() > room) {  // a new buffer, holding this record alone
      ++buffers;
      EXPECT_TRUE(onAPage(output.space() - kRecordBytes)) << "buffer " << buffers;
      largest = std::max(largest, output.room() + kRecordBytes);
    }
    room = output.room();
  }
  output.finish();
  output.stop();
  ::close(fd);
  EXPECT_GT(buffers, 20u);
  const bool oneCpu = GetParam() || CPU_COUNT(&all_) == 1;
  EXPECT_EQ(largest, oneCpu ? 256u * 1024 : 2u * 1024 * 1024);
  EXPECT_EQ(std::filesystem::file_size(name), 40u * 1024 * kRecordBytes);
}

INSTANTIATE_TEST_SUITE_P(Cpus, OutputBuffersTest, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "OneCpu" : "AllCpus"; });

}  // namespace
}  // namespace varnok
