#!/usr/bin/env bash
# The bash completion that `make install` and the package install, loaded
# as bash-completion loads it, completing as a user's Tab would: options
# before the files, file names (with blanks and commas) for INPUT and OUTPUT
# (INPUT alone for --check and --profile), nothing for the columns or the
# number of --record-length.
#   completion_test.sh INSTALL_BUILD_DIR
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$1" --prefix "$work/usr" >/dev/null
script=$work/usr/share/bash-completion/completions/varnok
[ -f "$script" ] || { echo "no completion installed at $script"; exit 1; }
mkdir "$work/files" && cd "$work/files"
touch 'sales,2026.txt' 'sales 2027.txt' orders.txt
failed=0
# complete_as WANTED WORD...: the last word is the one being completed;
# WANTED the completions in byte order, each followed by |.
complete_as() {
  local wanted=$1
  shift
  local got
  got=$(bash -c 'source "$0"; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _varnok; for w in "${COMPREPLY[@]}"; do printf "%s\n" "$w"; done' \
    "$script" "$@" | LC_ALL=C sort | tr '\n' '|')
  if [ "$got" != "$wanted" ]; then
    echo "FAIL: $* gives '$got', not '$wanted'"
    failed=1
  fi
}
[ "$(bash -c 'source "$0"; complete -p varnok' "$script")" = "complete -F _varnok varnok" ] ||
  { echo "FAIL: complete -p varnok"; failed=1; }
complete_as '--summary|' varnok --su
complete_as '--record-length|' varnok --lf --rec
complete_as '' varnok --record-length ''
complete_as 'sales 2027.txt|sales,2026.txt|' varnok sal
complete_as 'orders.txt|' varnok --record-length 80 or
complete_as 'orders.txt|' varnok 'sales,2026.txt' or
complete_as '' varnok orders.txt out.txt ''
complete_as '' varnok orders.txt out.txt 7 ''
complete_as '' varnok orders.txt --
complete_as '--utf8|' varnok --ut
complete_as '--check|' varnok --lf --che
complete_as 'orders.txt|' varnok --check or
complete_as '' varnok --check orders.txt ''
complete_as '' varnok --profile --utf8 orders.txt ''
exit $failed
