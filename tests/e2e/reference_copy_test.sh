#!/usr/bin/env bash
# Copies from the command line, each byte for byte as a reference build copies
# them: a build for another processor (under its emulator) or another word
# size against this machine's. The inputs are larger than the output buffer,
# so that on more than one CPU the writer thread takes part; they need that.
#   reference_copy_test.sh VARNOK REFERENCE_VARNOK GENERATOR [EMULATOR]
# (GENERATOR: generate_records of the build VARNOK comes from; EMULATOR runs both.)
set -euo pipefail
binary=$(realpath "$1")
reference=$(realpath "$2")
generator=$(realpath "$3")
emulator=${4:-}
cpus=$(nproc)
[ "$cpus" -gt 1 ] || { echo "one CPU only: no writer thread to take part"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# 4,000 records of 80 bytes (320,000 bytes, more than the 256 KiB buffer),
# then a few MB of records from empty to 300 bytes, in CR LF and LF text.
awk 'BEGIN { for (i = 0; i < 4000; i++) printf "%078d\r\n", i * 7919 }' > fixed.txt
$emulator "$generator" mixed.txt 6 0 300 crlf 7
$emulator "$generator" lines.txt 6 0 300 lf 11
# And one that fails, on a record over the limit after the first buffer.
{ cat fixed.txt && head -c 40000 /dev/zero | tr '\0' x && printf '\r\n'; } > too_long.txt
copies=0
check() {  # INPUT BEGIN END [OPTIONS: --lf, --record-length N]
  local input=$1 begin=$2 end=$3 lf=${4:-}
  # A copy that hangs fails, in place of holding the run up.
  local status=0 reference_status=0
  timeout 300 $emulator "$binary" --summary $lf "$input" got "$begin" "$end" 2>got.summary || status=$?
  "$reference" --summary $lf "$input" expected "$begin" "$end" 2>expected.summary || reference_status=$?
  if [ "$status" -eq 124 ]; then
    echo "$input $begin-$end $lf: no end within 300 seconds"
    exit 1
  fi
  # The statuses too: a failure must be the reference's.
  if ! cmp -s got expected || ! cmp -s got.summary expected.summary ||
    [ "$status" -ne "$reference_status" ]; then
    echo "$input $begin-$end $lf: not as the reference copies it"
    cmp got expected || true
    diff got.summary expected.summary || true
    exit 1
  fi
  copies=$((copies + 1))
}
check fixed.txt 5 10
check fixed.txt 1 80
check mixed.txt 3 40
check mixed.txt 255 255
check lines.txt 7 12 --lf
# Fixed-length records, many across the ends of the stretches read, cut and not.
check mixed.txt 3 40 "--record-length 97"
check mixed.txt 50 60 "--record-length 23"
check too_long.txt 5 10
echo "$copies passed, 0 failed: the same bytes as the reference, on $cpus CPUs"
