#!/usr/bin/env bash
# The exact duplicate scan as a user gets it, measured from outside on the real program,
# beside jdupes over the same tree.
#
#   bench/real_program_exact_duplicates.sh <photo tree> [<keep folder>]
#
# 1. A fresh home with onboarding done and two photo sources, the tree given and a folder of
#    exact copies of some of its photos (KV_COPIES, default 300, spread over the tree; kept
#    beside the keep folder as <keep folder>-copies, else in the home); the program
#    started under Xvfb, Photos opened and "Rescan Photo Library" pressed, and the program
#    left to run until the intake's diagnostics line ("PHOTO INTAKE: … analyzed"). When the
#    keep folder holds the home of an earlier run over the same tree, that home is used
#    again instead (a copy of it; its signature cache is emptied before each first scan).
# 2. Rounds (KV_ROUNDS, default 2), each with the program started again over that catalog
#    with its signature cache emptied, Photos and its Duplicates workspace opened, and the
#    program left to settle; then, one after another: `jdupes -r -q <tree> <copies>`, the exact scan
#    with the empty cache, jdupes, a second exact scan (nothing changed, the cache the first
#    filled), jdupes. Each exact scan is started by a click on "Exact Duplicates" and timed
#    until the review window ("Exact Duplicate Review") is on the screen; the UI thread's and
#    the whole program's processor time (every thread, from /proc/<pid>/task/*/schedstat)
#    over the same span are printed beside it, and the program's own line on the result
#    ("DUPLICATES: exact scan: …"). Every file of both folders is read whole before each
#    round (jdupes reads only the start of most files, the scan their ends too), so the
#    page cache is warm for both.
# 3. Each scan is set against the mean of the jdupes runs just before and just after it:
#    the first scan's limit is 1.0x jdupes, the second scan's 0.3x. The machine's load is
#    printed beside each figure.
#
# Needs Xvfb, xdotool, sqlite3 and jdupes (scripts/setup installs them) and a built program
# (KV_BIN, default build/bin/quenmoor_cofra). The click positions are those of the
# program's default window; KV_SHOTS=<folder> keeps a screenshot of each step;
# KV_PERF=<file> records the program with `perf record -g` during the first round's first
# exact scan (that scan's figures then carry perf's cost).
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$(realpath "${1:?usage: $0 <photo tree> [<keep folder>]}")
keep=${2:-}
bin=$(realpath "${KV_BIN:-build/bin/quenmoor_cofra}")
display=":${KV_DISPLAY_NUMBER:-98}"
rounds=${KV_ROUNDS:-2}
home=$(mktemp -d /tmp/kv-real-exact.XXXXXX)
if [ -n "$keep" ]; then copies="${keep%/}-copies"; else copies="$home/Copies"; fi
shots=${KV_SHOTS:-}
log="$home/program.log"

# A kept home is copied before the common part's cleanup can replace it.
reused=""
if [ -n "$keep" ] && [ -f "$keep/tree.txt" ] && [ "$(cat "$keep/tree.txt")" = "$tree" ] && [ -d "$copies" ]; then
  cp -a "$keep/." "$home/"
  reused=yes
fi

. bench/real_program_common.sh

now() { date +%s.%N; }
load() { cut -d' ' -f1 /proc/loadavg; }
# The processor time of the whole program (its ended threads too) in nanoseconds.
ticks=$(getconf CLK_TCK)
program_cpu_ns() { awk -v t="$ticks" '{printf "%.0f", ($14 + $15) * 1e9 / t}' "/proc/$1/stat" 2>/dev/null || echo 0; }

catalog="$home/Documents/Quenmoor Cofra/quenmoor_cofra.db"
files=$(find "$tree" -type f | wc -l)
echo "tree: $files files, $(du -sh "$tree" | cut -f1); machine load $(cut -d' ' -f1-3 /proc/loadavg)"

# 1. The catalog with the tree scanned.
if [ -n "$reused" ]; then
  echo "the home of an earlier run over this tree is used again (from $keep)"
else
  mkdir -p "$home/.config/quenmoor_cofra"
  echo '{"onboarding_completed": true}' >"$home/.config/quenmoor_cofra/preferences.json"
  echo "$tree" >"$home/tree.txt"
  rm -rf "$copies"
  mkdir -p "$copies"
  find "$tree" -type f | sort | awk -v n="${KV_COPIES:-300}" -v total="$files" \
    'n > 0 && (NR - 1) % int(total / n) == 0 && c < n { print; c++ }' |
    while read -r photo; do
      cp -p "$photo" "$copies/copy_of_$(basename "$(dirname "$photo")")_$(basename "$photo")"
    done
  echo "copies: $(find "$copies" -type f | wc -l) exact copies of photos of the tree in $copies"
  start_program
  stop_program
  sqlite3 "$catalog" "INSERT INTO photo_sources(source_type, display_name, root_path, created_at_milliseconds)
                      VALUES ('local_folder', 'Photos', '$tree', 1), ('local_folder', 'Copies', '$copies', 2)"
  : >"$log"
  start_program
  open_photos
  clicked=$(now)
  click 1251 65 # "Rescan Photo Library"
  # The sources are scanned one after the other, each with its intake.
  while kill -0 "$program" 2>/dev/null && [ "$(grep -c "PHOTO INTAKE:" "$log" || true)" -lt 2 ]; do sleep 1; done
  echo "first library scan: both intakes done $(awk -v a="$(now)" -v b="$clicked" 'BEGIN { printf "%.0f", a - b }') s" \
    "after the click ($(grep 'PHOTO INTAKE:' "$log" | tr '\n' ' '))"
  stop_program
fi
indexed=$(sqlite3 "$catalog" "SELECT count(*) FROM indexed_photos")
echo "the catalog indexes $indexed photos"

# The signature cache emptied (the table is made by the first exact scan).
cached_rows() {
  if [ -n "$(sqlite3 "$catalog" "SELECT name FROM sqlite_master WHERE name = 'exact_duplicate_signatures'")" ]; then
    sqlite3 "$catalog" "SELECT count(*) FROM exact_duplicate_signatures"
  else
    echo 0
  fi
}
empty_cache() { [ "$(cached_rows)" = 0 ] || sqlite3 "$catalog" "DELETE FROM exact_duplicate_signatures"; }

# jdupes over the tree: its wall time in seconds; the files it lists in groups go to $1.
jdupes_run() {
  local start
  start=$(now)
  jdupes -r -q "$tree" "$copies" >"$1"
  awk -v a="$(now)" -v b="$start" 'BEGIN { printf "%.3f", a - b }'
}
jdupes_line() { echo "jdupes -r: $1 s, $(grep -c . "$2" || true) files in $(grep -c '^$' "$2" || true) groups; load $(load)"; }

# Waits 20 s for the start-up passes to begin (the face pass shows its progress row above
# the page then), then until the program has used under 5% of one processor over two
# seconds, or 40 s more have passed; prints what it used in its last two seconds.
settle() {
  local before after
  sleep 20
  for _ in $(seq 1 20); do
    before=$(program_cpu_ns "$program")
    sleep 2
    after=$(program_cpu_ns "$program")
    [ $((after - before)) -lt 100000000 ] && break
  done
  echo "$(((after - before) / 20000000))"
}

# The workspace row's places move down while a progress row shows above the page (the face
# pass over a new library has one for hours), so they are found on the screen: the top of
# the grey bar under the workspace buttons, in a column through it; 0 when not found.
nav_bar_y() {
  ffmpeg -loglevel error -f x11grab -video_size 1x200 -i "$display+$((origin_x + 640)),$((origin_y + 150))" \
    -frames:v 1 -f rawvideo -pix_fmt rgb24 - | od -v -An -tu1 -w3 |
    awk -v y0=150 '{ s = $1 + $2 + $3; y = y0 + NR - 1
                     if (s >= 240 && s <= 275) { if (run == 0) top = y; run++; if (run >= 4) { print top; found = 1; exit } }
                     else run = 0 }
                   END { if (!found) print 0 }'
}
find_nav_bar() {
  bar=$(nav_bar_y)
  if [ "$bar" -eq 0 ]; then
    echo "the workspace buttons were not found on the screen; nothing measured" >&2
    shot not-found
    exit 1
  fi
}

# One exact scan: the click on "Exact Duplicates" until the review window shows. Sets
# scan_s, and prints the scan's line.
exact_scan() {
  local name=$1 clicked ui_before cpu_before found=""
  local lines_before
  lines_before=$(grep -c "DUPLICATES: exact scan" "$log" || true)
  find_nav_bar
  ui_before=$(ui_cpu_ns "$program")
  cpu_before=$(program_cpu_ns "$program")
  local perf=""
  if [ -n "${KV_PERF:-}" ] && [ "$2" = 1-first-scan ]; then
    perf record -q -g -F 999 -o "$KV_PERF" -p "$program" 2>/dev/null &
    perf=$!
    sleep 1
  fi
  clicked=$(now)
  click 764 $((bar + 207)) # "Exact Duplicates" in the Duplicates workspace
  local deadline=$(($(date +%s) + 300))
  while [ "$(date +%s)" -lt "$deadline" ]; do
    found=$(xdotool search --onlyvisible --name '^Exact Duplicate Review$' 2>/dev/null | head -1 || true)
    [ -n "$found" ] && break
    sleep 0.005
  done
  if [ -z "$found" ]; then
    echo "$name: no review window within 300 s of the click; nothing measured"
    shot "$2-missing"
    exit 1
  fi
  scan_s=$(awk -v a="$(now)" -v b="$clicked" 'BEGIN { printf "%.3f", a - b }')
  local ui_ms=$((($(ui_cpu_ns "$program") - ui_before) / 1000000))
  local cpu_ms=$((($(program_cpu_ns "$program") - cpu_before) / 1000000))
  if [ -n "$perf" ]; then
    kill -INT "$perf"
    wait "$perf" 2>/dev/null || true
  fi
  sleep 1
  local line
  line=$(grep "DUPLICATES: exact scan" "$log" | sed -n "$((lines_before + 1))p")
  found_groups=$(echo "$line" | sed -n 's/.*exact scan: \([0-9]*\) groups of \([0-9]*\) photos.*/\1 \2/p')
  echo "$name: the review shown $scan_s s after the click; UI thread $ui_ms ms, the program $cpu_ms ms of" \
    "processor time; load $(load) (${line:-no line of the program})"
  shot "$2"
  # The review window closed again, and the program back on its page.
  xdotool windowactivate --sync "$found" 2>/dev/null || true
  xdotool key Escape
  for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name '^Exact Duplicate Review$' >/dev/null 2>&1 || break
    sleep 0.1
  done
  sleep 2
}

# The program's groups against those jdupes listed in $1.
same_groups() {
  local theirs
  theirs="$(grep -c '^$' "$1" || true) $(grep -c . "$1" || true)"
  if [ "$found_groups" = "$theirs" ]; then
    echo "the same number of groups and files as jdupes ($theirs)"
  else
    echo "NOT the groups jdupes found (ours: ${found_groups:-none}, jdupes: $theirs groups and files)"
  fi
}

# Our time against the mean of the jdupes runs beside it, with the verdict against limit.
ratio() {
  awk -v name="$1" -v ours="$2" -v a="$3" -v b="$4" -v limit="$5" -v l="$(load)" 'BEGIN {
    base = (a + b) / 2; r = ours / base
    printf "%s: %.2fx jdupes (%.3f s against %.3f s, the mean of %.3f and %.3f); limit %.1fx at load %s: %s\n",
           name, r, ours, base, a, b, limit, l, (r <= limit) ? "met" : "NOT MET" }'
}

# 2. The rounds: jdupes, first scan, jdupes, second scan, jdupes.
lists="$home/jdupes"
mkdir -p "$lists"
for round in $(seq 1 "$rounds"); do
  empty_cache
  : >"$log"
  start_program
  open_photos
  echo "round $round: the program settled at $(settle)% of one processor; load $(load)"
  warmed=$(now)
  find "$tree" "$copies" -type f -print0 | xargs -0 -n 500 -P 4 cat >/dev/null
  echo "round $round: every file read whole in $(awk -v a="$(now)" -v b="$warmed" 'BEGIN { printf "%.1f", a - b }') s" \
    "to have the page cache warm"
  # A progress row that shows up between finding the buttons and the click moves them; the
  # click is tried again then.
  for _ in 1 2 3; do
    find_nav_bar
    clicked_at=$bar
    click 1109 $((bar - 24)) # the workspace button "Duplicates"
    sleep 2
    find_nav_bar
    [ "$bar" = "$clicked_at" ] && break
  done
  shot "$round-workspace"
  j1=$(jdupes_run "$lists/a")
  jdupes_line "$j1" "$lists/a"
  exact_scan "round $round, first exact scan" "$round-first-scan"
  first=$scan_s
  j2=$(jdupes_run "$lists/b")
  jdupes_line "$j2" "$lists/b"
  echo "round $round, first exact scan: $(same_groups "$lists/b")"
  ratio "round $round, first exact scan" "$first" "$j1" "$j2" 1.0
  echo "round $round: signature rows cached $(cached_rows)"
  exact_scan "round $round, second exact scan" "$round-second-scan"
  second=$scan_s
  j3=$(jdupes_run "$lists/c")
  jdupes_line "$j3" "$lists/c"
  echo "round $round, second exact scan: $(same_groups "$lists/c")"
  ratio "round $round, second exact scan" "$second" "$j2" "$j3" 0.3
  stop_program
done
