#!/usr/bin/env bash
# More than 4 GiB through a fifo, with no disk needed: 2,150,000,000 empty
# records (4.3 GB) are counted exactly and shown in the grouped form of large
# counts on rows 5 and 6 and in the plain form in the summary.
#   large_input_test.sh VARNOK GENERATOR
set -euo pipefail
binary=$1
generator=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkfifo in.fifo
"$generator" in.fifo 4300 0 0 crlf &
printf 'in.fifo\r/dev/null\r1\r1\rn\r\r' | "$binary" > screen
wait
fail() { echo "$1"; cat screen; exit 1; }
[ "$(sed -n 5p screen)" = "INPUT FILE NAME             : in.fifo          % 215000D+04" ] || fail "row 5"
[ "$(sed -n 6p screen)" = "OUTPUT FILE NAME            : /dev/null        % 215000D+04" ] || fail "row 6"
[ "$(sed -n 18p screen)" = " RECORDS IN       :  2150000000" ] || fail "records in"
[ "$(sed -n 19p screen)" = " RECORDS OUT      :  2150000000" ] || fail "records out"
[ "$(sed -n 20p screen)" = " RECORDS DROPPED  :  0" ] || fail "records dropped"
echo "2150000000 records counted"
