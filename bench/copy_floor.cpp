// The floor under any copy built as ours. `direct`: the input read into one
// page-aligned buffer of 256 KiB and written from it as it is (dd bs=256K),
// the least any read-and-write copy does. Otherwise the input read into one
// reused buffer, its bytes moved into the output buffer as they are (the
// record loop with nothing to cut), the output written; with `writer`, a
// second thread writes each full output buffer while the next one fills, as
// ours does on more than one core. No records, no checks: what is left of our
// time above this is the record loop's own. Every buffer starts on a page, as
// ours do.
//   copy_floor IN OUT [writer|direct]
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace {

constexpr std::size_t kInput = 256 * 1024;
constexpr std::size_t kOutput = 2 * 1024 * 1024;

struct Free {
  void operator()(char* bytes) const { std::free(bytes); }
};
using Buffer = std::unique_ptr<char[], Free>;
Buffer onAPage(std::size_t size) {
  return Buffer(static_cast<char*>(std::aligned_alloc(4096, size)));
}

bool writeAll(int fd, const char* bytes, std::size_t count) {
  while (count != 0) {
    const ssize_t done = ::write(fd, bytes, count);
    if (done <= 0) return false;
    bytes += done;
    count -= static_cast<std::size_t>(done);
  }
  return true;
}

// One buffer in the writer's hands at a time, as in a double buffer.
class Writer {
 public:
  explicit Writer(int fd) : fd_(fd), thread_([this] { run(); }) {}
  ~Writer() {
    hand(nullptr, 0);
    thread_.join();
  }
  // Waits until the buffer handed before is written, then hands this one.
  void hand(const char* bytes, std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return !busy_; });
    bytes_ = bytes;
    count_ = count;
    busy_ = true;
    work_.notify_one();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return !busy_; });
  }
  bool failed() const { return failed_; }

 private:
  void run() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [this] { return busy_; });
      if (bytes_ == nullptr) return;
      lock.unlock();
      if (!writeAll(fd_, bytes_, count_)) failed_ = true;
      lock.lock();
      busy_ = false;
      idle_.notify_one();
    }
  }

  int fd_;
  std::mutex mutex_;
  std::condition_variable work_, idle_;
  const char* bytes_ = nullptr;
  std::size_t count_ = 0;
  bool busy_ = false;
  bool failed_ = false;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: copy_floor IN OUT [writer|direct]\n");
    return 2;
  }
  const int in = ::open(argv[1], O_RDONLY);
  const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) {
    std::perror("copy_floor");
    return 1;
  }
  const std::string_view mode = argc > 3 ? argv[3] : "";
  const bool threaded = mode == "writer";
  Buffer input = onAPage(kInput);
  if (mode == "direct") {
    off_t at = 0;
    for (;;) {
      const ssize_t got = ::pread(in, input.get(), kInput, at);
      if (got < 0 || (got > 0 && !writeAll(out, input.get(), static_cast<std::size_t>(got))))
        return 1;
      if (got == 0) return ::close(out) == 0 ? 0 : 1;
      at += got;
    }
  }
  Buffer outputs[2] = {onAPage(kOutput), onAPage(kOutput)};
  std::unique_ptr<Writer> writer;
  if (threaded) writer = std::make_unique<Writer>(out);
  int current = 0;
  std::size_t used = 0;
  const std::size_t size = threaded ? kOutput : kInput;
  off_t offset = 0;
  bool ok = true;
  for (;;) {
    const ssize_t got = ::pread(in, input.get(), kInput, offset);
    if (got < 0) ok = false;
    if (got <= 0) break;
    offset += got;
    const auto count = static_cast<std::size_t>(got);
    if (used + count > size) {
      if (threaded) {
        writer->hand(outputs[current].get(), used);
        current ^= 1;
      } else {
        ok = ok && writeAll(out, outputs[current].get(), used);
      }
      used = 0;
    }
    std::memcpy(outputs[current].get() + used, input.get(), count);
    used += count;
  }
  if (threaded) {
    writer->wait();
    ok = ok && !writer->failed();
  }
  ok = ok && writeAll(out, outputs[current].get(), used);
  return ok && ::close(out) == 0 ? 0 : 1;
}
