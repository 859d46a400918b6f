// Where a file's bytes come from: a regular file through windows mapped into
// memory, any other descriptor (a pipe, a FIFO, a device) through read(), and
// the keyboard one key at a time. Each raises Failure for a read error and
// Interruption for a termination signal that comes while it waits.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string_view>

#include "files/console_device.hpp"
#include "files/guarded_mapping.hpp"
#include "files/record_splitter.hpp"

namespace varnok {

class BackgroundTask;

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

// A regular file is read through a window mapped into memory, which saves the
// copy that read() makes. The window after the current one is mapped and read
// in (and the one before unmapped) on a helper thread meanwhile, so the
// records seldom wait for the disk; only these two are mapped at a time, so
// memory stays flat however large the file. What lies beyond the size seen at
// the open (a file still growing) is read with pread.
//
// The windows are guarded (guarded_mapping.hpp): where the device fails or
// the file shrinks under a window, the rest of it reads as zeros and is
// marked failed, and the window is given up with failure 57 when the reader
// comes to it or moves past it. The record in hand is dropped with it, so
// only whole records go out.
//
// Threads: the main thread owns everything but `ahead_`, which belongs to the
// helper from the start of its job until the main thread has waited for it.
// The destructor waits for the helper before it unmaps anything, and the owner
// destroys the source before it closes the descriptor.
class MappedSource : public ByteSource {
 public:
  MappedSource(int fd, off_t size, ConsoleDevice* console);
  ~MappedSource() override;
  std::string_view next() override;
  bool failedUnderReader() const override { return windowFailed(current_); }

 private:
  static constexpr off_t kWindow = 2 * 1024 * 1024;
  static constexpr std::size_t kFallbackBuffer = 256 * 1024;
  std::size_t lengthAt(off_t at) const;
  void mapAhead(GuardedWindow finished);
  std::string_view readOn();

  int fd_;
  off_t size_;
  ConsoleDevice* console_;
  off_t offset_ = 0;
  GuardedWindow current_;
  GuardedWindow ahead_;
  std::unique_ptr<BackgroundTask> helper_;
  bool noHelper_ = false;  // the system refused a thread: work without one
  std::unique_ptr<char[]> buffer_;
};

}  // namespace varnok
