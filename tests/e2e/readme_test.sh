#!/usr/bin/env bash
# The README's promises, checked: its headless example prints what the README
# shows, and its picture is the screen the program draws today.
#   readme_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The example: the shell lines between "<!-- example -->" and the next fence,
# then the output block that follows.
awk '/<!-- example -->/ {on = 1; next} on && /^```sh/ {code = 1; next} code && /^```/ {exit} code {print}' \
  "$source_dir/README.md" > "$work/example.sh"
awk '/<!-- example output -->/ {on = 1; next} on && /^```/ {if (out) exit; out = 1; next} out {print}' \
  "$source_dir/README.md" > "$work/expected"
[ -s "$work/example.sh" ] && [ -s "$work/expected" ] || { echo "README example not found"; exit 1; }
(cd "$work" && PATH="$build_dir:$PATH" bash example.sh > actual)
# The README shows the screen without its trailing empty rows.
sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$work/actual" > "$work/actual.trimmed"
diff -u "$work/expected" "$work/actual.trimmed"

"$source_dir/doc/example-input" > "$work/orders.txt"
"$build_dir/render_screen" "$build_dir/varnok" "$work" "$(cat "$source_dir/doc/example-answers")" "$work/screen.svg"
diff -q "$source_dir/doc/screen.svg" "$work/screen.svg" || {
  echo "doc/screen.svg is out of date: run doc/make-picture"
  exit 1
}
echo "README example and picture hold"
