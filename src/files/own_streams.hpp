// The program's own standard streams, and the terminal it draws on: no output
// may be one of them. Records written into the keys' pipe would come back as
// keys; into the file of its messages or of its final screen, they would be
// written over. A terminal or other character device is a place to show
// records, as for cat, except the terminal the screen is drawn on, where
// record bytes would reach it raw.
#pragma once

#include <sys/stat.h>

#include "base/failure.hpp"
#include "files/file_identity.hpp"

namespace varnok {

struct OwnStreams {
  bool standardOutput = false;  // the program writes its own text there
  int terminalFd = -1;          // the screen is drawn on it
};

// Notes what the streams are now; called once, before any file is opened.
void keepOutputsOffOwnStreams(OwnStreams streams);

// Which of them an output opened as `output` is, if one: the one decision,
// whatever name reached the file, that the dialogue and the command line both
// take (the refusal carries it, Failure::ownStream). Standard input first, then
// output, then error, where one file is several. `identity` is the output's
// (files/file_identity.hpp: through an overlay, its layer's file).
OwnStream ownStreamOf(const struct stat& output, const FileIdentity& identity);

// Standard streams that are closed at the start are opened on /dev/null, so
// that no file this program opens takes their number (a message or the
// summary would land in it). Called first of all.
void reserveStandardStreams();
// Whether the standard stream `fd` was closed when the program started: what
// is written there is lost.
bool closedAtStart(int fd);

}  // namespace varnok
