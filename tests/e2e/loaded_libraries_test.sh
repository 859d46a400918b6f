#!/usr/bin/env bash
# The release program loads at most the C library: linked in whole (a static
# PIE, no loader at all), or with the C library alone shared (the loader, which
# then starts the program, may be named for what it gives). Every further
# shared library costs each run its mapping and its symbols, which counts where
# many small files are copied one run each. A library that creeps back in (a
# libm function called, a link option lost) fails here, and so does a program
# that names a shared library but has no loader to load it.
#   loaded_libraries_test.sh VARNOK
set -euo pipefail
needed=$(readelf -d "$1" | awk '/\(NEEDED\)/ {gsub(/[][]/, "", $NF); if ($NF !~ /^ld-/) print $NF}')
loader=$(readelf -l "$1" | awk '/Requesting program interpreter/ {gsub(/[][]/, "", $NF); print $NF}')
if [ -n "$needed" ] && [ "$needed" != "libc.so.6" ]; then
  echo "$1 needs:" $needed "(at most libc.so.6 expected)"
  exit 1
fi
if [ -n "$needed" ] && [ -z "$loader" ]; then
  echo "$1 needs $needed but names no loader"
  exit 1
fi
if [ -z "$needed" ] && [ -n "$loader" ]; then
  echo "$1 needs no library but names the loader $loader"
  exit 1
fi
version=$("$1" --version)
case $version in
  VARNOK*) ;;
  *) echo "$1 --version printed: $version"; exit 1 ;;
esac
