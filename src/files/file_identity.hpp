// Which file a descriptor has open, whatever name or mount reached it. Device
// and inode name a file within one file system; an overlay mount shows the
// files of its layers under a device of its own (and a copied-up file under
// the inode number of the file it was copied from), so a file seen through
// an overlay is known by the file of the layer it lives on; one seen through
// a FUSE pass-through such as bindfs, by the file of its source folder.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace varnok {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The file `fd` has open (`info` its fstat) and, where it is seen through an
// overlay or a pass-through, a descriptor of this program's own on the file of the layer, opened
// with `flags` (with O_CLOEXEC and O_NOCTTY), for the locks to meet the runs
// that name that file directly: locks live on the layer's file and the
// overlay's each, and do not pass from one to the other.
struct FileBehind {
  FileIdentity identity;
  int fd = -1;  // -1 where nothing lies behind, or it could not be opened
};
FileBehind fileBehind(int fd, const struct stat& info, int flags);

// The identity alone, no descriptor kept.
FileIdentity identityOf(int fd, const struct stat& info);
// The identity of the file `path` names (`info` its stat), looked at without
// an open of it but where it is seen through an overlay or a pass-through.
FileIdentity identityOfName(const char* path, const struct stat& info);

// Whether the regular file `outputFd` has open may be the one `inputFd` has
// open, seen through another mount, where their identities differ. The
// mount table never tells the whole story (a layer renamed since the mount,
// a view that maps owners or modes, one whose attributes are cached, a
// metadata-only copy-up, a name too long to read back), so where the two lie
// on different mounts and either is of a kind whose inode numbers do not hold
// across mounts (an overlay, FUSE, a network file system), an output that
// holds what the input begins with (up to 64 KiB of each, over the shorter
// of the two) may be the input. Also when the output cannot be read to look.
// An empty output has nothing to lose.
bool mayBeTheInputSeenElsewhere(int inputFd, int outputFd);

}  // namespace varnok
