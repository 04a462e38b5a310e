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
# 4. Browsing the gallery with the wheel after that: the resident memory left.
# Each figure is printed with the machine's load and its verdict against its limit.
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
load() { cut -d' ' -f1 /proc/loadavg; }
# "met" when the whole number $1 is under the limit $2.
verdict() { if [ "$1" -lt "$2" ]; then echo met; else echo "NOT MET"; fi; }
rss_mb() { awk '/^VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$1/status" 2>/dev/null || echo 0; }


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

# 0. The baseline over the same tree, when it is a tree the benchmarks wrote (its marker
#    beside it names its count): a parallel digest of every file, then a plain 4-thread
#    decode of every photo, with one `exiftool -j -r` and the program's tags beside them
#    (bench_photo_library_scan's baseline, run alone).
marker="$(dirname "$tree")/photo_tree.txt"
bench_bin=$(realpath "${KV_BENCH_BIN:-build/bench/bench_photo_library_scan}")
digest_decode=""
exiftool_cpu=""
if [ "$(basename "$tree")" = Pictures ] && [ -f "$marker" ] && [ -x "$bench_bin" ]; then
  count=$(awk '{print $2}' "$marker")
  line=$(QT_QPA_PLATFORM=offscreen KV_BENCH_BASELINE_ONLY=1 KV_BENCH_PHOTOS="$count" \
    KV_BENCH_PHOTO_TREE="$(dirname "$tree")" "$bench_bin" --benchmark_filter=BM_FirstScanWithIntake 2>&1 |
    grep -m1 'baseline over' || true)
  echo "${line#BM_FirstScanWithIntake: }; load $(load)"
  digest_decode=$(echo "$line" | sed -n 's/.*(digest \([0-9.]*\) s + decode \([0-9.]*\) s.*/\1 \2/p' | awk '{print $1 + $2}')
  exiftool_cpu=$(echo "$line" | sed -n 's/.*processor time \([0-9.]*\) s.*/\1/p')
fi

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
    if [ -n "$digest_decode" ]; then
      intake_load=$(load)
      awk -v ours="$intake_s" -v base="$digest_decode" -v l="$intake_load" 'BEGIN {
        r = ours / base; limit = (l < 8) ? 3 : 4
        printf "first scan: the intake %.2fx the digest and the decode (%.1f s); limit %dx at load %s: %s\n",
               r, base, limit, l, (r <= limit) ? "met" : "NOT MET" }'
    fi
    if [ -n "$exiftool_cpu" ]; then
      awk -v ours="$(awk -v t="$ticks" '{print ($16 + $17) / t}' "/proc/$program/stat")" -v base="$exiftool_cpu" 'BEGIN {
        r = ours / base
        printf "first scan: the ExifTool children %.2fx one exiftool -j -r (%.1f s of processor time); limit 1.2x: %s\n",
               r, base, (r <= 1.2) ? "met" : "NOT MET" }'
    fi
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
after=$(rss_mb "$program")
echo "first scan: resident memory a minute after the intake $after MB (peak $peak MB); limit 250 MB: $(verdict "$after" 250); load $(load)"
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
after=$(rss_mb "$program")
echo "photos page: resident memory after a minute $after MB, peak $peak MB while it loaded; limit 250 MB: $(verdict "$peak" 250); load $(load)"

# 3. Keystrokes and sort changes, the UI thread's own processor time for each; beside them
#    the same wait with nothing pressed (the text cursor's blinking and the like). The search
#    row moves down while a progress row shows above the page, so it is found on the screen:
#    the search field's top and bottom border lines in a column through it.
search_row_y() {
  ffmpeg -loglevel error -f x11grab -video_size 1x160 -i "$display+$((origin_x + 690)),$((origin_y + 200))" \
    -frames:v 1 -f rawvideo -pix_fmt rgb24 - | od -v -An -tu1 -w3 |
    awk -v y0=200 '{ s = $1 + $2 + $3; y = y0 + NR - 1
                     if (top == "" && s >= 150 && s <= 180) top = y
                     else if (top != "" && bottom == "" && y > top + 20 && s >= 150 && s <= 180) bottom = y }
                   END { if (bottom == "") print 0; else print int((top + bottom) / 2) }'
}
row=$(search_row_y)
if [ "$row" -eq 0 ]; then
  echo "the search field was not found on the screen; keystrokes and sort changes not measured"
  shot 4-search-not-found
  exit 1
fi
click 571 "$row" # the search field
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
worst_key=""
for key in f a m i l y BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace i m g underscore 0 0 1 BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace; do
  before=$(ui_cpu_ns "$program")
  xdotool key "$key"
  sleep 0.7
  used=$((($(ui_cpu_ns "$program") - before) / 1000))
  total=$((total + used))
  count=$((count + 1))
  if [ "$used" -gt "$worst" ]; then worst=$used; worst_key=$key; fi
  [ "$count" = 6 ] && shot 4-typed-family
done
shot 4-after-typing
echo "search keystrokes ($count keys, \"family\" and \"img_001\" typed and erased): UI thread $((total / count / 1000)) ms on average," \
  "worst $((worst / 1000)) ms ($worst_key); limit 16 ms: $(verdict $((worst / 1000)) 16); load $(load)"
# The sort menu's entries, chosen from the keyboard once the menu is open: 3 "Name: A–Z",
# 2 "Date: Oldest First", 4 "Name: Z–A", 5 "Location: A–Z", 6 "Location: Z–A", 1 "Date: Newest First".
worst=0
for entry in 3 2 4 5 6 1; do
  click 1181 "$row" # the sort menu
  sleep 0.7
  for _ in $(seq 1 "$entry"); do xdotool key Down; done
  sleep 0.3
  before=$(ui_cpu_ns "$program")
  xdotool key Return
  sleep 1
  used=$((($(ui_cpu_ns "$program") - before) / 1000))
  [ "$used" -gt "$worst" ] && worst=$used
  echo "sort change to entry $entry: UI thread $((used / 1000)) ms"
  [ "$entry" = 3 ] && shot 5-sorted-by-name
done
echo "sort changes: worst $((worst / 1000)) ms of UI thread; limit 50 ms: $(verdict $((worst / 1000)) 50); load $(load)"

# 4. Browsing: 100 wheel notches down the gallery and 20 back, then the memory left.
xdotool mousemove $((origin_x + 640)) $((origin_y + row + 150))
for _ in $(seq 1 100); do xdotool click 5; sleep 0.05; done
for _ in $(seq 1 20); do xdotool click 4; sleep 0.05; done
sleep 5
shot 6-after-browsing
after=$(rss_mb "$program")
echo "after browsing (the typing, six sort changes, 120 wheel notches): resident memory $after MB," \
  "peak $(awk '/^VmHWM/ {printf "%.0f", $2 / 1024}' "/proc/$program/status") MB; limit 250 MB: $(verdict "$after" 250); load $(load)"
stop_program
