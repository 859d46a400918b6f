#!/usr/bin/env bash
# The README's promises, checked: its headless example prints what the README
# shows, and its picture is the screen the program draws today.
#   readme_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each example: the shell lines between "<!-- NAME -->" and the next fence,
# then the output block after "<!-- NAME output -->".
check_example() {
  local name=$1
  awk -v m="<!-- $name -->" 'index($0, m) == 1 {on = 1; next} on && /^```sh/ {code = 1; next} code && /^```/ {exit} code {print}' \
    "$source_dir/README.md" > "$work/$name.sh"
  awk -v m="<!-- $name output -->" 'index($0, m) == 1 {on = 1; next} on && /^```/ {if (out) exit; out = 1; next} out {print}' \
    "$source_dir/README.md" > "$work/$name.expected"
  [ -s "$work/$name.sh" ] && [ -s "$work/$name.expected" ] || { echo "README $name not found"; exit 1; }
  mkdir -p "$work/$name"
  (cd "$work/$name" && PATH="$build_dir:$PATH" bash "../$name.sh" > ../"$name.actual")
  # A screen is shown without its trailing empty rows.
  sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$work/$name.actual" > "$work/$name.trimmed"
  diff -u "$work/$name.expected" "$work/$name.trimmed"
}
check_example example
# The headless screen is all 25 rows, as the README says; its example leaves
# out the empty ones at the foot.
[ "$(wc -l < "$work/example.actual")" -eq 25 ] || { echo "the headless screen is not 25 lines"; exit 1; }
check_example "script example"
check_example "utf8 example"
# The check's example reads the file doc/example-input writes, from the clone.
mkdir -p "$work/check example" && ln -s "$source_dir/doc" "$work/check example/doc"
check_example "check example"
# The profile's example makes its input with the clone's doc/example-input.
mkdir -p "$work/profile example" && ln -s "$source_dir/doc" "$work/profile example/doc"
check_example "profile example"

"$source_dir/doc/example-input" > "$work/orders.txt"
"$build_dir/render_screen" "$build_dir/varnok" "$work" "$(cat "$source_dir/doc/example-answers")" "$work/screen.svg"
diff -q "$source_dir/doc/screen.svg" "$work/screen.svg" || {
  echo "doc/screen.svg is out of date: run doc/make-picture"
  exit 1
}
echo "README example and picture hold"
