#!/usr/bin/env bash
# The node runner against the native capture tool: for each case (a script,
# an article or none), both run in a folder of their own and must leave the
# same files, byte for byte, the same standard output and the same status.
# usage: capture_matches_native.sh NATIVE_ZUV_CAPTURE ZUV_CAPTURE_JS ISSUE_TXT
# Exit 77 (skipped) when the web build is not there.
set -euo pipefail
native="$1" runner="$2" issue="$3"
if [ ! -f "$runner" ]; then
  echo "no web build at $runner (scripts/web makes it): skipped"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
# run_case NAME ARTICLE SCRIPT: ARTICLE is a file to use as zuv-05.txt, or "-"
# for none.
run_case() {
  local name="$1" article="$2" script="$3" side status
  for side in native node; do
    mkdir -p "$work/$name/$side"
    [ "$article" = "-" ] || cp "$article" "$work/$name/$side/zuv-05.txt"
    printf '%s\n' "$script" >"$work/$name/$side/script.txt"
    set +e
    if [ "$side" = native ]; then
      (cd "$work/$name/$side" && "$native" script.txt >stdout.bin 2>/dev/null)
    else
      (cd "$work/$name/$side" && node "$runner" script.txt >stdout.bin 2>/dev/null)
    fi
    status=$?
    set -e
    echo "$status" >"$work/$name/$side/status"
  done
  if diff -r "$work/$name/native" "$work/$name/node" >/dev/null; then
    echo "same: $name (status $(cat "$work/$name/native/status"), $(ls "$work/$name/native" | wc -l) files)"
  else
    echo "DIFFERENT: $name"
    diff -rq "$work/$name/native" "$work/$name/node" || true
    failures=$((failures + 1))
  fi
}

# Through the intro, section 1, a slide, the raster bar, the exit: every kind
# of output, and the whole run's sound.
run_case reading "$issue" "at 6 screen s1.txt
at 6 png s1.png
at 6.5 key Right
at 7 cells slide.cells
at 8 dac s2.dac
at 8 png s2.png
at 9 type QUILT
at 10.5 png bar.png
at 10.5 dac bar.dac
at 11 key Esc
at end screen end.txt
at end png end.png
wav all.wav"
# Stopped by the script's time limit (124), by Ctrl+Break (255).
run_case timed_out "$issue" "at 3 png intro.png
until 4"
run_case break "$issue" "at 6 key Break
at end cells end.cells"
# No article: the runtime error report and its status.
run_case no_article - "at end screen end.txt"
# A script the tool rejects (125).
run_case bad_script "$issue" "at soon key Esc"

# The runner's files are made as any program's: 0666 less the user's umask,
# readable again by the user who ran it, so a second run over them works.
# Run as an ordinary user (nobody, when the test runs as root) in a folder of
# its own, with a copy of the runner it may read.
umask_case() {
  local mask="$1" want="$2" user_dir="$work/user-$1" status mode
  mkdir "$user_dir"
  cp "$runner" "$user_dir/zuv-capture.js"
  cp "$issue" "$user_dir/zuv-05.txt"
  printf 'at 3 png a.png\nat 3 screen a.txt\nwav a.wav\nuntil 3.5\n' >"$user_dir/script.txt"
  local as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    chmod 0711 "$work"
    chown -R nobody "$user_dir"
    as_user=(runuser -u nobody --)
  fi
  for run in first again; do
    set +e
    "${as_user[@]}" sh -c 'umask "$1" && cd "$2" && node zuv-capture.js script.txt >/dev/null 2>&1' sh "$mask" "$user_dir"
    status=$?
    set -e
    for file in a.png a.txt a.wav; do
      mode="$(stat -c %a "$user_dir/$file" 2>/dev/null || echo missing)"
      if [ "$status" -ne 124 ] || [ "$mode" != "$want" ] || ! "${as_user[@]}" test -r "$user_dir/$file"; then
        echo "DIFFERENT: umask $mask, $run run: status $status, $file mode $mode (want 124, $want, readable)"
        failures=$((failures + 1))
        return
      fi
    done
  done
  echo "same: umask $mask gives mode $want, as $("${as_user[@]}" id -un), twice"
}
umask_case 022 644
umask_case 027 640

echo "$failures case(s) differ"
[ "$failures" -eq 0 ]
