# shellcheck shell=bash
# What bench/setup, bench/measure, bench/check and bench/report share: the
# settings, taken from the command line and the environment, the other tools'
# commands for the same cut, and the arithmetic on times. Sourced from the top
# folder of the clone. Every path is quoted, and quoted again (printf %q)
# where it goes into a command line that a shell reads, so that a clone in a
# folder whose name holds a blank measures as any other.

# Sets the settings, from MEGABYTES (default 400) and the environment:
#   size, small   the inputs' size in MB, and the tenth of it
#   runs          rounds of each row (BENCH_RUNS, default 5)
#   top, bin      the clone, and the benchmark build in it (build-bench)
#   data          the inputs and outputs (BENCH_DIR, default build-bench/data)
#   results       the measurements, one "NAME VALUE" a line (build-bench/results)
#   varnok        the program measured (BENCH_VARNOK, default the build's)
#   before        another build to put beside it for the record loop's user
#                 time (BENCH_BEFORE, default none)
#   shapes        the three shapes of records, shortest-longest in bytes
bench_settings() {  # [MEGABYTES]
  size=${1:-400}
  if ! [[ $size =~ ^[0-9]+$ ]] || ((size < 10)); then
    echo "bench: MEGABYTES is a whole number from 10 up, not '$size'" >&2
    exit 2
  fi
  small=$((size / 10))
  runs=${BENCH_RUNS:-5}
  top=$PWD
  bin=$top/build-bench
  data=${BENCH_DIR:-build-bench/data}
  [[ $data == /* ]] || data=$top/$data
  results=$bin/results
  varnok=${BENCH_VARNOK:-$bin/varnok}
  [[ $varnok == /* ]] || varnok=$top/$varnok
  before=${BENCH_BEFORE:-}
  [[ -z $before || $before == /* ]] || before=$top/$before
  shapes=(0-160 0-20 200-2000)
}

# The other tools, each doing the same cut on the same CR LF records (a record
# of 20 bytes or more loses bytes 10 to 20; the line is the record and its CR).
# cut removes the bytes from every line, the short ones as well. The scripts
# are bench/setup's, in the data folder.
peers=(cut mawk sed perl python3)
peer_command() {  # NAME INPUT: the command line, run from the data folder
  case $1 in
    cut) echo "cut --complement -b 10-20 $2 > out.cut" ;;
    mawk) echo "mawk -f peer.awk $2 > out.mawk" ;;
    sed) echo "sed -f peer.sed $2 > out.sed" ;;
    perl) echo "perl -p peer.pl $2 > out.perl" ;;
    # The interpreter itself, not a version manager's shim in front of it.
    python3) echo "$(printf %q "$(python3 -c 'import sys; print(sys.executable)')") peer.py < $2 > out.python3" ;;
  esac
}

# The user time in seconds of COMMAND (a program and its arguments), what
# /usr/bin/time calls user, to the millisecond: the shell's `times` in a
# subshell of its own, whose only child it is.
user_seconds() {  # COMMAND...
  ("$@" >/dev/null && times) | awk 'NR == 2 {split($1, t, /[ms]/); printf "%.3f\n", t[1] * 60 + t[2]}'
}

# The median of the numbers given: the middle one, or the mean of the two in
# the middle.
median() {
  printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1}
    END {if (NR == 0) exit 1; printf "%.6g\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
mean() { printf '%s\n' "$@" | awk '{t += $1} END {if (NR == 0) exit 1; printf "%.6g\n", t / NR}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
largest() { printf '%s\n' "$@" | sort -g | tail -1; }
smallest() { printf '%s\n' "$@" | sort -g | head -1; }

# The goal NAME from bench/goals: sets goal_low and goal_high.
read_goal() {  # NAME
  local line
  line=$(awk -v n="$1" '$1 == n {print $2, $3; found = 1; exit} END {exit !found}' "$top/bench/goals") ||
    { echo "bench/goals has no goal $1" >&2 && exit 1; }
  read -r goal_low goal_high <<<"$line"
}
# "met" or "NOT met": FIGURE against the goal NAME.
verdict() {  # FIGURE NAME
  read_goal "$2"
  awk -v r="$1" -v lo="$goal_low" -v hi="$goal_high" 'BEGIN {print (r >= lo && r <= hi) ? "met" : "NOT met"}'
}
# The goal NAME and FIGURE against it: "at most 1.5: met", "9 to 11: NOT met".
judged() {  # FIGURE NAME
  local met
  met=$(verdict "$1" "$2")
  read_goal "$2"
  awk -v lo="$goal_low" -v hi="$goal_high" -v met="$met" \
    'BEGIN {printf "%s: %s\n", lo == 0 ? "at most " hi : lo " to " hi, met}'
}
