#include "files/file_names.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <vector>

#include "base/failure.hpp"

namespace varnok {

namespace {

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalWithoutCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool forbidden(unsigned char c) {
  return c < 32 ||
         std::string_view("*?\"+,:;<=>[]|").find(static_cast<char>(c)) != std::string_view::npos;
}

bool exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

NameMeaning interpretName(std::string_view typed) {
  if (typed.empty()) throw Failure{failures::kEmptyName};

  struct DeviceWord {
    std::string_view word;
    Device device;
    const char* path;
  };
  static constexpr std::array<DeviceWord, 9> kDevices{{
      {"KYBD:", Device::keyboard, ""},
      {"SCRN:", Device::screen, ""},
      {"CONS:", Device::screen, ""},
      {"COM1:", Device::serial, "/dev/ttyS0"},
      {"COM2:", Device::serial, "/dev/ttyS1"},
      {"LPT1:", Device::printer, "/dev/lp0"},
      {"LPT2:", Device::printer, "/dev/lp1"},
      {"LPT3:", Device::printer, "/dev/lp2"},
      {"PIPE:", Device::pipe, ""},
  }};
  for (const DeviceWord& entry : kDevices) {
    if (typed.size() >= entry.word.size() &&
        equalWithoutCase(typed.substr(0, entry.word.size()), entry.word)) {
      if (entry.device == Device::pipe) throw Failure{failures::kDeviceUnavailable};
      return NameMeaning{entry.device, entry.path};
    }
  }

  const bool drive = typed.size() >= 2 && isLetter(typed[0]) && typed[1] == ':';
  std::string_view rest = drive ? typed.substr(2) : typed;
  for (const char c : rest) {
    if (forbidden(static_cast<unsigned char>(c))) throw Failure{failures::kBadFileName};
  }
  // No drive letters here: a name that asks for one names a drive that does not exist.
  if (drive) throw Failure{failures::kDeviceUnavailable};

  std::string path(rest);
  std::replace(path.begin(), path.end(), '\\', '/');
  return NameMeaning{Device::none, path};
}

std::string resolveLetterCase(const std::string& path, bool lastAsTyped) {
  if (path.empty() || exists(path)) return path;
  std::string resolved = path[0] == '/' ? "/" : "";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string component = path.substr(start, slash - start);
    start = slash + 1;
    if (component.empty()) continue;
    std::string candidate = resolved + component;
    const bool last = slash >= path.size();
    if (component != "." && component != ".." && !(last && lastAsTyped) && !exists(candidate)) {
      const std::string directory = resolved.empty() ? "." : resolved;
      std::vector<std::string> matches;
      if (DIR* listing = ::opendir(directory.c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
          if (equalWithoutCase(entry->d_name, component)) matches.emplace_back(entry->d_name);
        }
        ::closedir(listing);
      }
      if (!matches.empty()) {
        std::sort(matches.begin(), matches.end());
        candidate = resolved + matches.front();
      }
    }
    resolved = candidate;
    if (slash < path.size()) resolved += '/';
  }
  return resolved;
}

}  // namespace varnok
