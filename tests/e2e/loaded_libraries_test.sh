#!/usr/bin/env bash
# The release program loads the C library and nothing else (the loader,
# which starts every program, may be named for what it gives): every further
# shared library costs each run its mapping and its symbols, which counts where
# many small files are copied one run each. A library that creeps back in (a
# libm function called, a link option lost) fails here.
#   loaded_libraries_test.sh VARNOK
set -euo pipefail
needed=$(readelf -d "$1" | awk '/\(NEEDED\)/ {gsub(/[][]/, "", $NF); if ($NF !~ /^ld-/) print $NF}')
if [ "$needed" != "libc.so.6" ]; then
  echo "$1 needs:" $needed "(only libc.so.6 expected)"
  exit 1
fi
