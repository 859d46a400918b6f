#!/usr/bin/env bash
# One file seen through two mounts is one file: every way of reaching the
# input through another view, each a row, as a user or an attacker would
# mount it (an overlay as containers have them, bindfs, bind mounts, tmpfs).
# Each row named as the output must be refused with 55 and leave the input
# as it was; the rows at the end are other files, which are written. The
# mounts are made in a mount namespace of the test's own.
#   file_views_test.sh VARNOK
set -uo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: needs root, to mount overlays, bind mounts and tmpfs"
  exit 77
fi
if [ -z "${VARNOK_VIEWS_UNSHARED:-}" ]; then
  if ! unshare -m --propagation private true 2> /dev/null; then
    echo "skipped: no mount namespace of its own can be made here (unshare -m)"
    exit 77
  fi
  exec env VARNOK_VIEWS_UNSHARED=1 unshare -m --propagation private "$0" "$@"
fi
varnok=$(realpath "$1")
top=$(mktemp -d /tmp/varnok-views.XXXXXX)
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2> /dev/null; done
  mounted=()
}
trap 'cleanup; rm -rf "$top"' EXIT
input=$'abcdefghij\r\n12345\r\n'
failed=0
skipped=()
have_bindfs=no
if command -v bindfs > /dev/null && [ -e /dev/fuse ]; then have_bindfs=yes; fi

# The layers named from / as containers name them, unless given as they are.
overlay() { # LOWER UPPER WORK MERGED [OPTIONS]
  local lower=$1 upper=$2 work=$3
  [[ $lower == /* ]] || lower=$PWD/$lower
  [[ $upper == /* ]] || upper=$PWD/$upper
  [[ $work == /* ]] || work=$PWD/$work
  mount -t overlay overlay -o "lowerdir=$lower,upperdir=$upper,workdir=$work${5:+,$5}" "$4" &&
    mounted+=("$(realpath "$4")")
}
overlay_as_named() { # LOWER UPPER WORK MERGED
  mount -t overlay overlay -o "lowerdir=$1,upperdir=$2,workdir=$3${5:+,$5}" "$4" &&
    mounted+=("$(realpath "$4")")
}
bind_fs() { # SOURCE VIEW [OPTIONS...]
  local source=$1 view=$2
  shift 2
  bindfs "$@" "$source" "$view" && mounted+=("$(realpath "$view")")
}
layers() { mkdir -p L U W M; }

# Each row: a name, what it needs, then the setup, run in a folder of its
# own: it sets IN and OUT, and WHOLE, the input's own file, if it is not IN,
# all three named from the folder where it leaves the shell.
row() { # NAME NEEDS SETUP
  local name=$1 needs=$2 setup=$3
  if [ "$needs" = bindfs ] && [ $have_bindfs = no ]; then
    skipped+=("$name (no bindfs or /dev/fuse)")
    return
  fi
  local at="$top/$name"
  mkdir -p "$at" && cd "$at" || exit 1
  IN="" OUT="" WHOLE=""
  if ! eval "$setup" || [ -z "$IN" ]; then
    skipped+=("$name (its mount could not be made here)")
    cleanup
    cd "$top" || exit 1
    return
  fi
  WHOLE=${WHOLE:-$IN}
  local before status errors
  before=$(od -c "$WHOLE")
  "$varnok" "$IN" "$OUT" 3 5 2> errors
  status=$?
  errors=$(cat errors)
  if [ $status -ne 1 ] || [[ $errors != *"(error 55)"* ]]; then
    echo "FAIL $name: status $status, \"$errors\" (55 expected)"
    failed=1
  fi
  # The dialogue asks for the output again: its answers end there.
  if [ ${#IN} -le 40 ] && [ ${#OUT} -le 40 ]; then
    printf '%s\r%s\r' "$IN" "$OUT" | "$varnok" > screen 2>&1
    if grep -q "BEGINNING COLUMN" screen; then
      echo "FAIL $name: the dialogue took the output"
      failed=1
    fi
  fi
  if [ "$(od -c "$WHOLE")" != "$before" ]; then
    echo "FAIL $name: the input changed"
    failed=1
  fi
  cleanup
  cd "$top" || exit 1
}

# Views the identity resolves.
row overlay-upper-to-merged - 'layers; overlay L U W M && printf "$input" > U/f && IN=U/f OUT=M/f'
row overlay-merged-to-upper - 'layers; overlay L U W M && printf "$input" > U/f && IN=M/f OUT=U/f'
row overlay-merged-to-lower - 'layers; printf "$input" > L/f; overlay L U W M && IN=M/f OUT=L/f'
row overlay-copied-up - 'layers; printf "abc\r\n" > L/f; overlay L U W M && printf "$input" >> M/f &&
  IN=M/f OUT=U/f'
row overlay-nested - 'layers; mkdir -p U2 W2 M2; printf "$input" > L/f; overlay L U W M &&
  overlay M U2 W2 M2 && IN=M2/f OUT=L/f'
row bindfs-view-to-source bindfs 'mkdir S V; printf "$input" > S/f; bind_fs S V && IN=V/f OUT=S/f'
row bindfs-source-to-view bindfs 'mkdir S V; printf "$input" > S/f; bind_fs S V && IN=S/f OUT=V/f'
row bind-mount-of-one-file - 'printf "$input" > f; : > g; mount --bind f g && mounted+=("$PWD/g") &&
  IN=f OUT=g'
row tmpfs-over-a-folder - 'mkdir T B; mount -t tmpfs none T && mounted+=("$PWD/T") &&
  printf "$input" > T/f && mount --bind T B && mounted+=("$PWD/B") && IN=B/f OUT=T/f'

# Layer and source names that the mount table writes escaped.
row overlay-layer-with-colon - 'mkdir -p "lo:w" U W M; printf "$input" > "lo:w/f";
  overlay "$PWD/lo\:w" U W M && ln -s "$PWD/lo:w" lw && IN=M/f OUT=lw/f'
row overlay-layer-with-comma-and-backslash - 'mkdir -p "lo,w\\x" U W M; printf "$input" > "lo,w\\x/f";
  overlay "$PWD/lo\,w\\\\x" U W M && ln -s "lo,w\\x" lw && IN=M/f OUT=lw/f'
row overlay-upper-with-blank-and-colon - 'mkdir -p L "u p:1" W M; printf "$input" > "u p:1/f";
  overlay L "$PWD/u p\:1" W M && ln -s "u p:1" up && IN=M/f OUT=up/f'
row bindfs-source-with-blank bindfs 'mkdir "s rc" V; printf "$input" > "s rc/f"; bind_fs "s rc" V &&
  IN=V/f OUT="s rc/f"'

# Views the mount table cannot tell: the content is looked at.
row bindfs-mapping-the-owner bindfs 'mkdir S V; printf "$input" > S/f; bind_fs S V -u nobody &&
  IN=S/f OUT=V/f'
row bindfs-mapping-the-mode bindfs 'mkdir S V; printf "$input" > S/f; bind_fs S V -p 0600 &&
  IN=V/f OUT=S/f'
row bindfs-mapping-users bindfs 'mkdir S V; printf "$input" > S/f; bind_fs S V --map=root/nobody &&
  IN=S/f OUT=V/f'
row bindfs-cached-attributes bindfs 'mkdir S V; printf "$input" > S/f; bind_fs S V &&
  stat V/f > /dev/null && printf "more\r\n" >> S/f && IN=S/f OUT=V/f'
row overlay-metacopy - 'layers; printf "$input" > L/f; overlay L U W M metacopy=on,redirect_dir=on &&
  chmod 600 M/f && IN=M/f OUT=L/f'
row overlay-layers-named-relative - 'layers; overlay_as_named L U W M && printf "$input" > U/f &&
  IN=M/f OUT=U/f'
row overlay-upper-renamed - 'layers; overlay L U W M && printf "$input" > U/f && mv U U2 &&
  IN=M/f OUT=U2/f WHOLE=U2/f'
row overlay-lower-through-a-repointed-link - 'mkdir -p A B U W M; printf "$input" > A/f;
  printf "$input" > B/f; touch -r A/f B/f; ln -s A lower; overlay "$PWD/lower" U W M &&
  ln -sfn B lower && IN=M/f OUT=A/f'
row overlay-name-longer-than-a-path - 'layers; overlay L U W M && cd M &&
  for i in $(seq 20); do mkdir "$(printf "%0250d" $i)" && cd "$(printf "%0250d" $i)" || exit 1; done &&
  printf "$input" > f && exec 8< f && cd "$at/U" &&
  for i in $(seq 20); do cd "$(printf "%0250d" $i)" || exit 1; done && IN=/dev/fd/8 OUT=f WHOLE=f'
row overlay-hard-link-of-a-removed-name - 'layers; printf "$input" > U/up; ln U/up U/up.hl;
  overlay L U W M && exec 9< M/up && rm M/up && IN=/dev/fd/9 OUT=U/up.hl'
exec 8<&- 9<&-

# Other files on other mounts are written; a copy of the input itself on
# another mount is refused (the price of never emptying an input), and the
# message says how to go on.
cd "$top" || exit 1
mkdir -p other/L other/U other/W other/M
overlay other/L other/U other/W other/M
printf "$input" > other/M/in
printf 'not the input\r\n' > other/elsewhere
"$varnok" other/M/in other/elsewhere 3 5 2> errors || { echo "FAIL another file: $(cat errors)"; failed=1; }
[ "$(cat other/elsewhere)" = $'abfghij\r\n12\r' ] || { echo "FAIL another file: not cut"; failed=1; }
printf "$input" > other/copy
if "$varnok" other/M/in other/copy 3 5 2> errors ||
  ! grep -q "may be the input seen through another mount; remove it, or write to standard output (error 55)" errors; then
  echo "FAIL a copy of the input: $(cat errors)"
  failed=1
fi
"$varnok" other/M/in - 3 5 > other/copy || failed=1
[ "$(cat other/copy)" = $'abfghij\r\n12\r' ] || { echo "FAIL through standard output"; failed=1; }
cleanup

for s in "${skipped[@]}"; do echo "skipped row: $s"; done
exit $failed
