#!/usr/bin/env bash
# A regular file of more than 4 GiB copied to a regular file, every offset
# past 32 bits on both sides, byte for byte as a reference build copies it
# (the 32-bit build against the 64-bit one). About 4.7 GB on disk for the
# input and as much for the output, under TMPDIR; gone afterwards.
#   large_file_test.sh VARNOK REFERENCE_VARNOK GENERATOR
set -euo pipefail
binary=$(realpath "$1")
reference=$(realpath "$2")
generator=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$generator" in.txt 4700 0 120 crlf
[ "$(stat -c %s in.txt)" -gt 4294967296 ] || { echo "the input is not over 4 GiB"; exit 1; }
expected=$("$reference" --summary in.txt - 100 105 2>expected.summary | sha256sum)
if ! "$binary" --summary in.txt out.txt 100 105 2>summary; then
  echo "the copy failed:" && cat summary && exit 1
fi
[ "$(stat -c %s out.txt)" -gt 4294967296 ] || { echo "the output is not over 4 GiB"; exit 1; }
got=$(sha256sum < out.txt)
[ "$got" = "$expected" ] || { echo "the output differs from the reference's"; exit 1; }
cmp summary expected.summary || { echo "the summaries differ"; cat summary expected.summary; exit 1; }
cat summary
