#include "files/mount_table.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using varnok::ViewMount;
using varnok::viewMountOf;

// Lines as this machine's kernel writes them for the mounts named: the
// fields in octal where they hold a blank, tab, newline, comma or backslash,
// and the overlay's own backslash (itself in octal) before a ':', ',' or
// backslash of a layer's path.
TEST(MountTable, LayersAndSourcesComeOutAsTheFoldersNamed) {
  const struct {
    const char* line;
    std::optional<ViewMount> view;
  } cases[] = {
      {"55 32 0:44 / /tmp/o/m rw,relatime - overlay overlay rw,lowerdir=/tmp/o/lo\\134:w:/tmp/o/"
       "lo\\134\\054w:/tmp/o/lo\\134\\134w:/tmp/o/lo\\040w,upperdir=/tmp/o/up,workdir=/tmp/o/wk,"
       "uuid=on",
       ViewMount{"/tmp/o/m",
                 "/",
                 {"/tmp/o/up", "/tmp/o/lo:w", "/tmp/o/lo,w", "/tmp/o/lo\\w", "/tmp/o/lo w"}}},
      {"52 32 0:44 / /tmp/o/m rw,relatime - overlay overlay rw,lowerdir=/l,upperdir=/tmp/o/"
       "u\\134:p\\134\\054q\\134\\134r\\040s,workdir=/tmp/o/w\\134:k,uuid=on",
       ViewMount{"/tmp/o/m", "/", {"/tmp/o/u:p,q\\r s", "/l"}}},
      // A ':' the kernel writes in octal belongs to the path; the layers after
      // "::" only hold data; lowerdir+= names one layer each.
      {"60 1 0:50 /sub /m\\040n rw - overlay none rw,lowerdir=/a\\072b:/c::/data,upperdir=/u",
       ViewMount{"/m n", "/sub", {"/u", "/a:b", "/c"}}},
      {"61 1 0:51 / /m rw - overlay none rw,lowerdir+=/x:y,lowerdir+=/z,upperdir=/u",
       ViewMount{"/m", "/", {"/u", "/x:y", "/z"}}},
      {"51 32 0:45 / /tmp/b/mnt2 rw,nosuid - fuse /tmp/b/s\\040rc\\134x rw,user_id=0",
       ViewMount{"/tmp/b/mnt2", "/", {"/tmp/b/s rc\\x"}, true}},
      // bindfs names itself where its source would need escaping: no folder.
      {"50 32 0:44 / /tmp/b/mnt rw - fuse.bindfs bindfs rw,user_id=0",
       ViewMount{"/tmp/b/mnt", "/", {"bindfs"}, true}},
      {"24 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw", std::nullopt},
      {"not a line of the table", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(viewMountOf(c.line), c.view) << c.line;
}

}  // namespace
