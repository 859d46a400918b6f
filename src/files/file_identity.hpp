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

}  // namespace varnok
