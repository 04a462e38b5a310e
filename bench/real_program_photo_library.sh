#!/usr/bin/env bash
# The photo library as a user gets it, measured from outside on the real program.
#
#   bench/real_program_photo_library.sh <photo tree> [<keep folder>]
#
# 1. A fresh home with onboarding done and one photo source, the tree given; the program
#    started under Xvfb, Photos opened and "Rescan Photo Library" pressed: the time from
#    the click until the intake's diagnostics line ("PHOTO INTAKE: … analyzed"), the
#    program's resident memory sampled every second (its peak, at the intake's end and a
#    minute later, with the background passes running).
# 2. The program started again over the catalog the first scan left, Photos opened: its
#    resident memory over a minute while the background passes run.
# 3. On that page, a search typed one key at a time and the sort changed: the UI thread's
#    own processor time for each (from /proc/<pid>/task/<pid>/schedstat), with the page
#    otherwise idle.
#
# Needs Xvfb, xdotool and sqlite3 (scripts/setup installs them) and a built program
# (KV_BIN, default build/bin/quenmoor_cofra). The click positions are those of the
# program's default window; KV_SHOTS=<folder> keeps a screenshot of each step.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$(realpath "${1:?usage: $0 <photo tree> [<keep folder>]}")
keep=${2:-}
bin=$(realpath "${KV_BIN:-build/bin/quenmoor_cofra}")
display=":${KV_DISPLAY_NUMBER:-97}"
home=$(mktemp -d /tmp/kv-real-program.XXXXXX)
shots=${KV_SHOTS:-}
log="$home/program.log"

. bench/real_program_common.sh

now() { date +%s.%N; }
rss_mb() { awk '/^VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$1/status" 2>/dev/null || echo 0; }

start_program() {
  HOME="$home" XDG_RUNTIME_DIR="$home" "$bin" >>"$log" 2>&1 &
  program=$!
  for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --pid "$program" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.2
  done
  sleep 3
  eval "$(xdotool getwindowgeometry --shell "$window")"
  origin_x=$X
  origin_y=$Y
}
click() { xdotool mousemove $((origin_x + $1)) $((origin_y + $2)) click 1; }
stop_program() {
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  program=""
}
open_photos() {
  click 87 260 # "Photos" in the navigation
  sleep 2
}

# The catalog, made by a first start, then the photo source.
mkdir -p "$home/.config/quenmoor_cofra"
echo '{"onboarding_completed": true}' >"$home/.config/quenmoor_cofra/preferences.json"
start_program
stop_program
catalog="$home/Documents/Quenmoor Cofra/quenmoor_cofra.db"
sqlite3 "$catalog" "INSERT INTO photo_sources(source_type, display_name, root_path, created_at_milliseconds)
                    VALUES ('local_folder', 'Photos', '$tree', 1)"
files=$(find "$tree" -type f | wc -l)
echo "tree: $files files, $(du -sh "$tree" | cut -f1); machine load $(cut -d' ' -f1-3 /proc/loadavg)"

# 1. The first scan.
: >"$log"
start_program
open_photos
shot 1-photos
clicked=$(now)
ui_before=$(ui_cpu_ns "$program")
cpu_before=$(awk '{print $14 + $15}' "/proc/$program/stat")
click 1251 65 # "Rescan Photo Library"
peak=0
intake_s=""
while kill -0 "$program" 2>/dev/null; do
  rss=$(rss_mb "$program")
  [ "$rss" -gt "$peak" ] && peak=$rss
  if [ -z "$intake_s" ] && grep -q "PHOTO INTAKE:" "$log"; then
    intake_s=$(awk -v a="$(now)" -v b="$clicked" 'BEGIN { printf "%.1f", a - b }')
    intake_rss=$rss
    echo "first scan: the intake done $intake_s s after the click ($(grep -m1 'PHOTO INTAKE:' "$log"))"
    ticks=$(getconf CLK_TCK)
    echo "first scan: until then the UI thread used $((($(ui_cpu_ns "$program") - ui_before) / 1000000)) ms," \
      "the program $(awk -v b="$cpu_before" -v t="$ticks" '{printf "%.1f", ($14 + $15 - b) / t}' "/proc/$program/stat") s" \
      "and its ended children $(awk -v t="$ticks" '{printf "%.1f", ($16 + $17) / t}' "/proc/$program/stat") s of processor time"
    echo "first scan: resident memory at the intake's end $intake_rss MB, peak so far $peak MB"
    shot 2-after-intake
    break
  fi
  sleep 1
done
for _ in $(seq 1 60); do
  rss=$(rss_mb "$program")
  [ "$rss" -gt "$peak" ] && peak=$rss
  sleep 1
done
echo "first scan: resident memory a minute after the intake $(rss_mb "$program") MB (peak $peak MB); limit 250 MB"
stop_program

# 2. The page over the catalog the first scan left.
start_program
open_photos
peak=0
for _ in $(seq 1 60); do
  rss=$(rss_mb "$program")
  [ "$rss" -gt "$peak" ] && peak=$rss
  sleep 1
done
shot 3-photos-again
echo "photos page: resident memory after a minute $(rss_mb "$program") MB, peak $peak MB; limit 250 MB"

# 3. Keystrokes and sort changes, the UI thread's own processor time for each; beside them
#    the same wait with nothing pressed (the text cursor's blinking and the like).
click 571 244 # the search field
sleep 1
idle_worst=0
for _ in 1 2 3 4; do
  before=$(ui_cpu_ns "$program")
  sleep 0.7
  used=$((($(ui_cpu_ns "$program") - before) / 1000))
  [ "$used" -gt "$idle_worst" ] && idle_worst=$used
done
echo "idle page: UI thread at most $((idle_worst / 1000)) ms in 0.7 s"
worst=0
total=0
count=0
for key in f a m i l y BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace; do
  before=$(ui_cpu_ns "$program")
  xdotool key "$key"
  sleep 0.7
  used=$((($(ui_cpu_ns "$program") - before) / 1000))
  total=$((total + used))
  count=$((count + 1))
  [ "$used" -gt "$worst" ] && worst=$used
done
echo "search keystrokes: UI thread $((total / count / 1000)) ms on average, worst $((worst / 1000)) ms; limit 16 ms"
shot 4-after-typing
worst=0
# The sort menu's entries: "Name: A–Z", "Date: Oldest First", "Name: Z–A".
for entry in 347 308 377; do
  click 1181 245 # the sort menu
  sleep 0.7
  before=$(ui_cpu_ns "$program")
  click 1187 "$entry"
  sleep 1
  used=$((($(ui_cpu_ns "$program") - before) / 1000))
  [ "$used" -gt "$worst" ] && worst=$used
  echo "sort change: UI thread $((used / 1000)) ms"
done
shot 5-after-sort
echo "sort changes: worst $((worst / 1000)) ms of UI thread; limit 50 ms"
stop_program
