// Where a file's bytes come from: a regular file through pread, any other
// descriptor (a pipe, a FIFO, a device) through read() as it becomes ready,
// and the keyboard one key at a time. Each raises Failure for a read error and
// Interruption for a termination signal that comes while it waits.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "files/console_device.hpp"
#include "files/record_splitter.hpp"

namespace varnok {

class DescriptorSource : public BufferedSource {
 public:
  DescriptorSource(int fd, ConsoleDevice* console) : fd_(fd), console_(console) {}
  std::size_t read(char* into, std::size_t capacity) override;

 private:
  int fd_;
  ConsoleDevice* console_;
};

class KeyboardSource : public BufferedSource {
 public:
  explicit KeyboardSource(ConsoleDevice& console) : BufferedSource(1), console_(console) {}
  std::size_t read(char* into, std::size_t capacity) override;

 private:
  ConsoleDevice& console_;
};

// A regular file, read with pread from its start into one buffer reused for
// every stretch. That copy costs less than mapping the file and faulting its
// pages in, and it makes a device that fails under the file, or a file cut
// short under the copy, a plain result of a read: failure 57, and the record
// in hand, not whole, goes with it. Cut short means ending below what was
// read, or ending right where the copy stands below the size the file had
// when the copy began (its first read). A file still growing is read to the
// end of what it holds; one that says it holds more than it yields (sysfs
// says 4096 for a line of text) to the end of what it yields.
class FileSource : public BufferedSource {
 public:
  FileSource(int fd, ConsoleDevice* console)
      : BufferedSource(kBuffer), fd_(fd), console_(console) {}
  std::size_t read(char* into, std::size_t capacity) override;

 private:
  static constexpr std::size_t kBuffer = 256 * 1024;
  int fd_;
  ConsoleDevice* console_;
  off_t offset_ = 0;
  off_t sizeAtStart_ = -1;  // taken at the first read
};

}  // namespace varnok
