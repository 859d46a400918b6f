// Opening a named file or device node for the program, and knowing it again:
// the open failures become the numbers of the file table, and an output file
// that is the input reached another way (another path, a link, other letter
// case, another view of an overlay) is refused with 55 before anything in it
// is touched.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "files/file_identity.hpp"
#include "files/file_names.hpp"
#include "files/own_streams.hpp"

namespace varnok {

struct OpenedFile {
  int fd = -1;
  FileIdentity identity;
  bool regular = false;
  off_t size = 0;  // of a regular file, at the open
  // The file of an overlay's layer behind it, held for its locks (see
  // fileBehind); closed with `fd`. -1 where none.
  int behindFd = -1;
};

// What an output may not be; each left out is not held against it.
struct RefusedAsOutput {
  const FileIdentity* input = nullptr;     // the open input's file (55)
  const OwnStreams* ownStreams = nullptr;  // the program's own streams (55)
  // The input's descriptor, for an output that may be the input seen through
  // another mount (56; see mayBeTheInputSeenElsewhere), or -1.
  int inputFd = -1;
};

// Where a descriptor the run takes comes from: an open of a name, or a copy
// of a standard stream (the command line's "-").
enum class Origin { named, standardStream };
enum class Access { read, write };

// Makes `fd`, just opened or duplicated, the run's: what it is (fstat), the
// file behind it (fileBehind), for an output what `refused` holds against it,
// then the run's lock where it is a regular file (lockForRun). Named files and
// standard streams alike come through here, so that each is known, checked
// and locked the same way. On any failure `fd`, and the file behind it, are
// closed. Where fstat cannot say what it is: no access for a named input (and
// a folder), the open's failure for a named output, the device unavailable
// for a standard stream.
OpenedFile takeForRun(int fd, Origin origin, Access access, const RefusedAsOutput& refused = {});

// A path or a device node to read (not KYBD: or SCRN:). A regular file is
// announced for sequential reading.
OpenedFile openForInput(const NameMeaning& meaning);

// A file an open made, noted so that it can be removed again when the run
// ends before anything is copied into it, and then only that file: the
// folder it was made in, opened at the time (a folder renamed or replaced
// since changes nothing), its name there, and which file it is.
struct CreatedFile {
  int folderFd = -1;  // -1: the open made no file
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
};

// Removes the file `created` notes where it is still there under its name,
// the same file and still empty (a file someone else put in its place, or
// wrote into, stays); then forgets it.
void removeUnwritten(CreatedFile& created);
// Forgets it, the file kept: the copy has begun.
void keepCreated(CreatedFile& created);

// A path or a device node to write, created when missing, refused as
// `refused` says, and with 55 also when it names the input only without
// letter case (but for an exact name). Its last component is taken as typed.
// Nothing in an existing file is touched: see emptyOutput. A file the open
// made is noted in `created` (and removed again when the output is refused).
// A FIFO without a reader is waited for, `whileWaiting` called between tries.
OpenedFile openForOutput(const NameMeaning& meaning, const RefusedAsOutput& refused,
                         const std::function<void()>& whileWaiting, CreatedFile& created);

// Empties a regular file opened by openForOutput, if it holds something.
void emptyOutput(const OpenedFile& file);

// Runs keep advisory locks on their files from the open to the close (taken
// here without waiting, given up by the close): shared on the input, exclusive
// on the output, so that two runs never write one file at once, nor one reads
// what another is writing. Both kinds Linux has are taken, flock and a POSIX
// lock of the open file description, so that other programs meet them
// whichever kind they use (Python's fcntl.lockf, databases, editors). A file
// locked against this run is closed and refused with 70. On a file system
// without locks the run goes on without. `behindFd`, the file of the layer
// behind an overlay's (or -1), is locked alike and closed with it.
void lockForRun(int fd, bool exclusive, int behindFd = -1);
// Gives both up, for a descriptor whose open file others share.
void unlockForRun(int fd);

}  // namespace varnok
