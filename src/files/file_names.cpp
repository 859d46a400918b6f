#include "files/file_names.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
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

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The entry of the folder `prefix` names ("" for this one, else ending in a
// slash) that equals `name` without letter case, the first in byte order; ""
// when there is none. Reading a large folder costs a run more than all the
// rest of it (10,000 entries, some 3 ms on tmpfs), as copying the files of
// one folder one run each meets it; where the name has few letters beside
// that, its spellings are looked up instead, in byte order, which gives the
// same entry. At most 128 of them: each that is not there leaves the kernel a
// note of that (a negative dentry), which must stay few. Only in a folder that
// may be read, as the listing needs.
std::string firstMatchWithoutCase(const std::string& prefix, const std::string& name) {
  const std::string folder = prefix.empty() ? "." : prefix;
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (isLetter(name[i])) letters.push_back(i);
  }
  constexpr std::size_t kMostLettersSpelled = 7;
  struct stat info;
  if (letters.size() <= kMostLettersSpelled && ::stat(folder.c_str(), &info) == 0 &&
      S_ISDIR(info.st_mode) && ::faccessat(AT_FDCWD, folder.c_str(), R_OK, AT_EACCESS) == 0) {
    const std::uint64_t spellings = std::uint64_t{1} << letters.size();
    // A folder's size is at most about 64 bytes an entry (tmpfs 20, ext4 and
    // btrfs some 24 to 32, a block of 4096 at least); a lookup costs about
    // what a few entries read do.
    const auto entries = static_cast<std::uint64_t>(info.st_size) / 64;
    if (spellings * 4 <= entries) {
      // Looked up in the folder opened once, not by the whole path each time.
      const int opened = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (opened >= 0) {
        std::string spelling = name;
        std::string found;
        // Capitals sort before small letters, and the first letter counts
        // most: counting up with a bit set for each small letter is byte order.
        for (std::uint64_t smalls = 0; smalls < spellings && found.empty(); ++smalls) {
          for (std::size_t j = 0; j < letters.size(); ++j) {
            const char letter = name[letters[j]];
            const bool small = ((smalls >> (letters.size() - 1 - j)) & 1) != 0;
            spelling[letters[j]] = small ? lower(letter) : upper(letter);
          }
          struct stat entry;
          if (::fstatat(opened, spelling.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0)
            found = spelling;
        }
        ::close(opened);
        return found;
      }
    }
  }
  std::vector<std::string> matches;
  if (DIR* listing = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(listing)) {
      if (equalWithoutCase(entry->d_name, name)) matches.emplace_back(entry->d_name);
    }
    ::closedir(listing);
  }
  if (matches.empty()) return "";
  return *std::min_element(matches.begin(), matches.end());
}

}  // namespace

NameMeaning interpretName(std::string_view typed, NameRules rules) {
  if (typed.empty()) throw Failure{failures::kEmptyName};
  // The shell has already made the name the one the user meant.
  if (rules == NameRules::exact) return NameMeaning{Device::none, std::string(typed), true};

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
      const std::string match = firstMatchWithoutCase(resolved, component);
      if (!match.empty()) candidate = resolved + match;
    }
    resolved = candidate;
    if (slash < path.size()) resolved += '/';
  }
  return resolved;
}

}  // namespace varnok
