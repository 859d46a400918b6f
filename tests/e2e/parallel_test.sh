#!/usr/bin/env bash
# The filter form under GNU parallel and xargs, as the README shows it: a file
# split into blocks at its line ends and copied by many runs gives the bytes
# of one run; many files at once give each its own; a failure is status 1,
# which parallel and xargs count as a failed job and go on.
#   parallel_test.sh VARNOK GENERATE_RECORDS
set -euo pipefail
varnok=$1
generate=$2
command -v parallel >/dev/null || { echo "GNU parallel is missing (make test installs it)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# Blocks of 64 KiB, so that a file of a few MB makes many blocks and jobs.
same_as_one_run() {  # WHAT INPUT RECEND [OPTIONS...] : the last two words are BEGIN END
  local what=$1 input=$2 recend=$3
  shift 3
  "$varnok" "$@" "$input" one.out 10 20
  parallel --pipepart -a "$input" --block 64k --recend "$recend" -k "$varnok" "$@" - - 10 20 > parallel.out
  local blocks
  blocks=$(parallel --pipepart -a "$input" --block 64k --recend "$recend" -k 'echo .' | wc -l)
  [ "$blocks" -ge 8 ] || fail "$what: only $blocks blocks"
  cmp -s one.out parallel.out || fail "$what: parallel's output differs from one run's"
}

# CR LF records of 0 to 300 bytes, and the unusual ones a split must keep:
# lone CRs, LFs and bytes 0 inside records, empty records, a last record
# without its line end.
"$generate" crlf.txt 3 0 300 crlf 7 >/dev/null
printf 'a\rb\rcdefghijklmnopqrstuvwxyz\r\n\r\n\r\nab\ncd\0efghijklmnopqrstuvwxyz\r\n' >> crlf.txt
cat crlf.txt crlf.txt > twice.txt
printf 'no line end at the very end, long enough' >> twice.txt
same_as_one_run "CR LF text" twice.txt '\r\n'

# LF text with --lf, split at LFs.
"$generate" lf.txt 3 0 300 lf 8 >/dev/null
printf 'a\rb\0c\x1adefghijklmnopqrstuvwxyz\n\n' >> lf.txt
same_as_one_run "--lf text" lf.txt '\n' --lf

# Text with CR alone, split at CRs.
tr '\n' '\r' < lf.txt | tr -d '\0\032' > cr.txt
same_as_one_run "CR text" cr.txt '\r'

# Fixed-length records, split into blocks of whole records.
head -c 3000001 crlf.txt > fixed.dat
"$varnok" --record-length 100 fixed.dat one.out 10 20
parallel --pipepart -a fixed.dat --block 20000 --recend '' -k "$varnok" --record-length 100 - - 10 20 > parallel.out
cmp -s one.out parallel.out || fail "--record-length: parallel's output differs from one run's"

# Many files at once, by parallel and by xargs; one of them missing.
mkdir files
for i in 1 2 3 4 5 6; do head -c $((i * 100000)) crlf.txt > "files/part$i.txt"; done
find files -name '*.txt' | sort > names
echo files/missing.txt >> names
status=0
parallel "$varnok" {} {.}.cut 10 20 < names 2> parallel.err || status=$?
[ "$status" = 1 ] || fail "parallel over the files: status $status, not 1 (one job failed)"
grep -q "missing.txt: file not found (error 53)" parallel.err || fail "parallel: no failure line"
status=0
xargs -P 4 -I{} "$varnok" {} {}.xcut 10 20 < names 2> xargs.err || status=$?
# 123: a run ended with 1 to 125 and xargs went on (255 or a signal would stop it).
[ "$status" = 123 ] || fail "xargs over the files: status $status, not 123"
for i in 1 2 3 4 5 6; do
  "$varnok" "files/part$i.txt" one.out 10 20
  cmp -s one.out "files/part$i.cut" || fail "parallel: part$i differs"
  cmp -s one.out "files/part$i.txt.xcut" || fail "xargs: part$i differs"
done

[ "$failed" = 0 ] && echo "parallel and xargs give the bytes of one run"
exit "$failed"
