// Where the programs under test are: named by an environment variable, or
// beside the test binary (the build puts every program in one folder).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace varnok::testing {

inline std::string programPath(const char* variable, const char* name) {
  if (const char* named = std::getenv(variable)) return named;
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

inline std::string varnokBinary() {
  return programPath("VARNOK_BINARY", "varnok");
}

}  // namespace varnok::testing
