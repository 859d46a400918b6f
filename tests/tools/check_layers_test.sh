#!/usr/bin/env bash
# The layer check on two small trees with the folders of src/: one whose
# includes all keep to the layers, in every spelling, which must pass; one
# where each line marked "// against" breaks them, which must fail and name
# exactly those lines.
#   check_layers_test.sh CHECK_LAYERS
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes FILE (under the tree TREE) from standard input.
put() {
  mkdir -p "$(dirname "$work/$1/$2")"
  cat >"$work/$1/$2"
}

for tree in good bad; do
  put $tree base/failure.hpp <<<'#pragma once'
  put $tree console/screen.hpp <<<'#pragma once'
  put $tree console/terminal/drawing.hpp <<<'#pragma once'
  put $tree files/file_names.hpp <<<'#pragma once'
  put $tree state/run_state.hpp <<<'#pragma once'
  put $tree dialogue/dialogue.hpp <<<'#pragma once'
  put $tree processing/processing.hpp <<<'#pragma once'
  put $tree run/run_flow.hpp <<<'#pragma once'
done

put good console/screen.cpp <<'EOF'
#include "console/screen.hpp"
#include "screen.hpp"
# include "base/failure.hpp"
#include <base/failure.hpp>
#include <vector>
#include "vector"
// #include "run/run_flow.hpp" in a comment is no include
EOF
put good console/terminal/drawing.cpp <<'EOF'
#include <curses.h>
#  include <term.h>
#include "drawing.hpp"
#include "../screen.hpp"
EOF
put good processing/record_loop.cpp <<'EOF'
#include "state/run_state.hpp"
#include "files/file_names.hpp"
#include "../console/screen.hpp"
#include "processing.hpp"
EOF
put good run/main.cpp <<'EOF'
#include "console/terminal/drawing.hpp"
#include "run/run_flow.hpp"
#include "dialogue/dialogue.hpp"
EOF

put bad base/quoting.cpp <<'EOF'
#include "base/failure.hpp"
# include "console/screen.hpp"  // against
EOF
put bad files/file_names.cpp <<'EOF'
#	include	"dialogue/dialogue.hpp"  // against
  #  include "state/run_state.hpp"  // against
#include<processing/processing.hpp>  // against
EOF
put bad console/screen.cpp <<'EOF'
#include <state/run_state.hpp>  // against
#include <curses.h>  // against
#include "console/terminal/drawing.hpp"  // against
#include "terminal/drawing.hpp"  // against
EOF
put bad state/run_state.cpp <<'EOF'
#include "../run/run_flow.hpp"  // against
#include "../../outside.hpp"  // against
#include <ncursesw/curses.h>  // against
#define NAMED "base/failure.hpp"
#include NAMED  // against
EOF
put bad run/main.cpp <<'EOF'
#include "console/terminal/drawing.hpp"
#include <ncurses.h>  // against
#include "term.h"  // against
EOF
put bad processing/viewer.cpp <<'EOF'
#include "console/terminal/drawing.hpp"  // against
#include "run/run_flow.hpp"  // against
EOF
touch "$work/outside.hpp"

fail() {
  echo "$1"
  exit 1
}

"$check" "$work/good" >"$work/good.out" || fail "the tree that keeps to the layers fails: $(cat "$work/good.out")"

if "$check" "$work/bad" >"$work/bad.out"; then fail "the tree against the layers passes"; fi
expected=$(cd "$work/bad" && grep -rn -- '// against' . | cut -d: -f1,2 | sed "s|^\./|$work/bad/|" | sort)
reported=$(grep -v '^Includes' "$work/bad.out" | cut -d: -f1,2 | sort)
if [ "$expected" != "$reported" ]; then
  echo "The check should name these lines:"
  echo "$expected"
  echo "It said:"
  cat "$work/bad.out"
  exit 1
fi
echo "The check passes the tree that keeps to the layers and names every line against them."
