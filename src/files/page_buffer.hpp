// Memory the kernel copies into or out of (read, pread, write): it starts on
// a page. A plain new[] of the same size starts a few bytes past one, behind
// the allocator's header, and on some processors (AMD EPYC among them) the
// kernel's copy into such a destination takes several times as long.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

namespace varnok {

struct PageBufferFree {
  void operator()(char* bytes) const noexcept { std::free(bytes); }
};
using PageBuffer = std::unique_ptr<char[], PageBufferFree>;

inline std::size_t pageSize() {
  static const std::size_t size = [] {
    const long found = ::sysconf(_SC_PAGESIZE);
    return found > 0 ? static_cast<std::size_t>(found) : std::size_t{4096};
  }();
  return size;
}

// Null when the memory cannot be had. The size is rounded up to whole pages.
inline PageBuffer tryPageBuffer(std::size_t size) noexcept {
  const std::size_t page = pageSize();
  // Rounded up, a size within a page of the largest would wrap round to a
  // small one.
  if (size > std::numeric_limits<std::size_t>::max() - (page - 1)) return nullptr;
  const std::size_t whole = (size + page - 1) / page * page;
  return PageBuffer(static_cast<char*>(std::aligned_alloc(page, whole == 0 ? page : whole)));
}

// Raises std::bad_alloc when the memory cannot be had, as new[] does.
inline PageBuffer pageBuffer(std::size_t size) {
  PageBuffer buffer = tryPageBuffer(size);
  if (!buffer) throw std::bad_alloc();
  return buffer;
}

}  // namespace varnok
