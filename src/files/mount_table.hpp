// What a line of /proc/self/mountinfo says of a mount that shows the files
// of folders elsewhere: an overlay's layers, or the folder a FUSE
// pass-through (bindfs) names as its source.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

struct ViewMount {
  std::string mountPoint;
  std::string root;                 // of the mount, within what it shows
  std::vector<std::string> layers;  // the upper first, then the lower ones in order
  // A pass-through shows its source's inode numbers; an overlay shows a
  // copied-up file under the number of the file it was copied from.
  bool sameInodes = false;
  friend bool operator==(const ViewMount&, const ViewMount&) = default;
};

// None for a mount of any other kind, or a line that is not one of the table's.
std::optional<ViewMount> viewMountOf(std::string_view line);

}  // namespace varnok
