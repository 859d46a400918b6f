#!/usr/bin/env bash
# The program that `make install` and `make package` install, from the folder
# they build it in: it uses the system's C library, so that the distribution's
# fixes to it reach the program, and it is hardened. A static C library, a
# hardening flag lost on the way to the compiler or the linker, or an install
# that takes another build's program fails here.
#   installed_program_test.sh INSTALL_BUILD_DIR
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$1" --prefix "$work/usr" >/dev/null
program=$work/usr/bin/varnok
failed=0
fail() { echo "$program: $*"; failed=1; }

dynamic=$(readelf -dW "$program")
segments=$(readelf -lW "$program")
grep -q '(NEEDED).*\[libc\.so\.6\]' <<<"$dynamic" || fail "does not load the C library (libc.so.6)"
grep -q '(FLAGS_1).*\bPIE\b' <<<"$dynamic" || fail "is not position independent (no PIE flag)"
# Every symbol bound at the start, and the tables then made read-only.
grep -Eq '\(BIND_NOW\)|\(FLAGS\).*\bBIND_NOW\b' <<<"$dynamic" || fail "binds its symbols lazily (no BIND_NOW)"
grep -q 'GNU_RELRO' <<<"$segments" || fail "has no GNU_RELRO segment"
# The checked variants the C library's headers put in for a fortified build,
# and the stack protector's failure call: none is called otherwise.
imports=$(readelf --dyn-syms -W "$program" | awk '$7 == "UND" {sub(/@.*/, "", $8); print $8}')
grep -Eq '^__[a-z0-9_]+_chk$' <<<"$imports" || fail "calls no fortified function (__*_chk)"
grep -qx '__stack_chk_fail' <<<"$imports" || fail "has no stack protector (__stack_chk_fail)"

# And it runs: a copy with two columns taken out.
case $("$program" --version) in
  VARNOK*) ;;
  *) fail "--version printed no version" ;;
esac
printf 'abcdefghij\r\n' >"$work/in"
"$program" "$work/in" "$work/out" 3 4
[ "$(od -An -c "$work/out")" = "$(printf 'abefghij\r\n' | od -An -c)" ] || fail "copied: $(od -An -c "$work/out")"
exit $failed
