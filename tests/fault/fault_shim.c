/* Test-only LD_PRELOAD shim: makes the n-th call of one kind on the program's
 * own files fail. Only descriptors 3 and up count (not the keys on 0 or the
 * screen on 1), and only opens of relative names (the files a test names),
 * and neither the opens nor the closes of descriptors that only name a place
 * (O_PATH: a folder a file is made in), which no file's data goes through.
 *   FAULT_CALL   open | read | write | close | lock (flock, and the fcntl
 *                locks of an open file description)
 *   FAULT_N      which call fails, counted from 1
 *   FAULT_ERRNO  the errno to fail with; "short" for a short write, "eintr"
 *                for one interrupted call (both to be retried, no failure);
 *                "truncate" for a read that finds its file cut short, by
 *                another program, to where the read starts
 * FAULT_TRUNCATE_ERRNO, when set, makes every ftruncate of such a descriptor
 * fail with that errno. FAULT_COUNT_FILE, when set, receives the number of
 * calls of that kind seen, at exit. */
#define _GNU_SOURCE
/* Each call is taken under its own name, as a 32-bit libc has both: pread and
 * pread64, with offsets of 32 and of 64 bits. The build's 64-bit offsets
 * would make pread a second pread64. */
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static const char* kind;
static long target;
static int failure; /* an errno; -1 short write; -2 EINTR once; -3 cut short */
static long seen;

static void finish(void) {
  const char* path = getenv("FAULT_COUNT_FILE");
  if (path == NULL) return;
  FILE* out = fopen(path, "w");
  if (out == NULL) return;
  fprintf(out, "%ld\n", seen);
  fclose(out);
}

__attribute__((constructor)) static void setUp(void) {
  kind = getenv("FAULT_CALL");
  const char* n = getenv("FAULT_N");
  const char* e = getenv("FAULT_ERRNO");
  target = n ? atol(n) : 0;
  if (e == NULL) {
    failure = EIO;
  } else if (strcmp(e, "short") == 0) {
    failure = -1;
  } else if (strcmp(e, "eintr") == 0) {
    failure = -2;
  } else if (strcmp(e, "truncate") == 0) {
    failure = -3;
  } else {
    failure = atoi(e);
  }
  atexit(finish);
}

/* True when this call is the one to fail. */
static int strike(const char* call) {
  if (kind == NULL || strcmp(kind, call) != 0) return 0;
  return ++seen == target;
}

typedef ssize_t (*WriteCall)(int, const void*, size_t);
typedef ssize_t (*ReadCall)(int, void*, size_t);
typedef ssize_t (*PreadCall)(int, void*, size_t, off_t);
typedef ssize_t (*Pread64Call)(int, void*, size_t, off64_t);
typedef int (*CloseCall)(int);
typedef int (*OpenCall)(const char*, int, ...);
typedef int (*FtruncateCall)(int, off_t);
typedef int (*Ftruncate64Call)(int, off64_t);
typedef int (*FlockCall)(int, int);
typedef int (*FcntlCall)(int, int, ...);

/* The next definition of a call, past this shim. */
static void* next(const char* name) {
  return dlsym(RTLD_NEXT, name);
}
#define REAL(name, type)                \
  static type real = NULL;              \
  if (real == NULL) {                   \
    void* found = next(name);           \
    memcpy(&real, &found, sizeof real); \
  }

ssize_t write(int fd, const void* buffer, size_t count) {
  REAL("write", WriteCall)
  if (fd >= 3 && strike("write")) {
    if (failure == -1 && count > 1) return real(fd, buffer, count / 2);
    if (failure == -2) {
      errno = EINTR;
      return -1;
    }
    if (failure > 0) {
      errno = failure;
      return -1;
    }
  }
  return real(fd, buffer, count);
}

static ssize_t readFault(void) {
  if (failure == -2) {
    errno = EINTR;
    return -1;
  }
  errno = failure > 0 ? failure : EIO;
  return -1;
}

/* The file of `fd` cut to `length` through its name in /proc (the
 * descriptor may be open for reading only); the read then goes on. */
static int cutShort(int fd, off64_t length) {
  if (failure != -3) return 0;
  char path[64];
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  if (truncate64(path, length) != 0) abort();
  return 1;
}

ssize_t read(int fd, void* buffer, size_t count) {
  REAL("read", ReadCall)
  if (fd >= 3 && strike("read") && !cutShort(fd, lseek64(fd, 0, SEEK_CUR))) return readFault();
  return real(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  REAL("pread", PreadCall)
  if (fd >= 3 && strike("read") && !cutShort(fd, offset)) return readFault();
  return real(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
  REAL("pread64", Pread64Call)
  if (fd >= 3 && strike("read") && !cutShort(fd, offset)) return readFault();
  return real(fd, buffer, count, offset);
}

typedef int (*OpenatCall)(int, const char*, int, ...);

/* Whether `fd` only names a place (O_PATH), asked past this shim's fcntl. */
static int namesOnly(int fd) {
  REAL("fcntl", FcntlCall)
  const int flags = real(fd, F_GETFL);
  return flags >= 0 && (flags & O_PATH) != 0;
}

int close(int fd) {
  REAL("close", CloseCall)
  if (fd >= 3 && !namesOnly(fd) && strike("close")) {
    real(fd); /* the descriptor is gone, as after a real failed close */
    errno = failure > 0 ? failure : EIO;
    return -1;
  }
  return real(fd);
}

static int truncateFault(int fd) {
  const char* e = getenv("FAULT_TRUNCATE_ERRNO");
  if (fd < 3 || e == NULL) return 0;
  errno = atoi(e);
  return 1;
}

int ftruncate(int fd, off_t length) {
  REAL("ftruncate", FtruncateCall)
  if (truncateFault(fd)) return -1;
  return real(fd, length);
}

int ftruncate64(int fd, off64_t length) {
  REAL("ftruncate64", Ftruncate64Call)
  if (truncateFault(fd)) return -1;
  return real(fd, length);
}

static int openFault(const char* path, int flags) {
  if (path[0] == '/' || (flags & O_PATH) != 0 || !strike("open")) return 0;
  errno = failure > 0 ? failure : EIO;
  return 1;
}

/* The mode an open with O_CREAT passes after its flags. */
#define TAKE_MODE(flags, mode)   \
  mode_t mode = 0;               \
  if ((flags)&O_CREAT) {         \
    va_list args;                \
    va_start(args, flags);       \
    mode = va_arg(args, mode_t); \
    va_end(args);                \
  }

int open(const char* path, int flags, ...) {
  REAL("open", OpenCall)
  TAKE_MODE(flags, mode)
  if (openFault(path, flags)) return -1;
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  REAL("open64", OpenCall)
  TAKE_MODE(flags, mode)
  if (openFault(path, flags)) return -1;
  return real(path, flags, mode);
}

/* A file opened by its name in a folder, as a new output is made. */
int openat(int folder, const char* path, int flags, ...) {
  REAL("openat", OpenatCall)
  TAKE_MODE(flags, mode)
  if (openFault(path, flags)) return -1;
  return real(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  REAL("openat64", OpenatCall)
  TAKE_MODE(flags, mode)
  if (openFault(path, flags)) return -1;
  return real(folder, path, flags, mode);
}

/* A lock refused as a file system without locks refuses it. */
static int lockFault(int fd) {
  if (fd < 3 || !strike("lock")) return 0;
  errno = failure > 0 ? failure : ENOLCK;
  return 1;
}

int flock(int fd, int operation) {
  REAL("flock", FlockCall)
  if (lockFault(fd)) return -1;
  return real(fd, operation);
}

/* The argument is taken as a pointer whatever the command: as the C library
 * itself takes it. */
#define FCNTL_THROUGH(name)                               \
  REAL(name, FcntlCall)                                   \
  va_list arguments;                                      \
  va_start(arguments, command);                           \
  void* argument = va_arg(arguments, void*);              \
  va_end(arguments);                                      \
  if (command == F_OFD_SETLK && lockFault(fd)) return -1; \
  return real(fd, command, argument);

int fcntl(int fd, int command, ...) {
  FCNTL_THROUGH("fcntl")
}

int fcntl64(int fd, int command, ...) {
  FCNTL_THROUGH("fcntl64")
}
