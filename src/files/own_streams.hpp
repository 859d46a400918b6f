// The program's own standard streams, and the terminal it draws on: no output
// may be one of them. Records written into the keys' pipe would come back as
// keys; into the file of its messages or of its final screen, they would be
// written over. A terminal or other character device is a place to show
// records, as for cat, except the terminal the screen is drawn on, where
// record bytes would reach it raw.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "base/failure.hpp"
#include "files/file_identity.hpp"

namespace varnok {

// What the program does with its streams besides reading keys from standard
// input and writing messages to standard error.
struct StreamUse {
  bool standardOutput = false;  // the program writes its own text there
  int terminalFd = -1;          // the screen is drawn on it
};

// The streams as they are when the run's use of them is settled: made once at
// program start, before any file is opened, and handed to each open of an
// output. One made empty holds none, and refuses no output.
class OwnStreams {
 public:
  OwnStreams() = default;
  explicit OwnStreams(StreamUse use);

  // Which of them an output opened as `output` is, if one: the one decision,
  // whatever name reached the file, that the dialogue and the command line
  // both take (the refusal carries it, Failure::ownStream). Standard input
  // first, then output, then error, where one file is several. `identity` is
  // the output's (files/file_identity.hpp: through an overlay, its layer's
  // file).
  OwnStream of(const struct stat& output, const FileIdentity& identity) const;

 private:
  struct Stream {
    OwnStream which = OwnStream::none;
    FileIdentity identity;
  };
  Stream streams_[3];
  int count_ = 0;
  bool terminal_ = false;
  dev_t terminalDevice_ = 0;
};

// The standard streams that were closed when the program started: what is
// written there is lost.
class ClosedStreams {
 public:
  bool includes(int fd) const { return fd >= 0 && fd < 3 && (streams_ & (1u << fd)) != 0; }

 private:
  friend ClosedStreams reserveStandardStreams();
  unsigned streams_ = 0;  // bit N: standard stream N
};

// Standard streams that are closed at the start are opened on /dev/null, so
// that no file this program opens takes their number (a message or the
// summary would land in it). Called first of all.
ClosedStreams reserveStandardStreams();

}  // namespace varnok
