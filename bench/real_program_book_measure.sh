#!/usr/bin/env bash
# A 200-page book as a user gets it, measured from outside on the real program.
#
#   bench/real_program_book_measure.sh [<keep folder>]
#
# The home: a fresh HOME with onboarding done; kv_book_measure_home imports a generated
# family of 400 persons through the program's GEDCOM import, writes 2,000 photos of
# 1600 x 1200 linked to the book's people and makes a starter book of 200 pages.
# Then, on the program started under Xvfb over that home:
# 1. Books, and the click on the book's card: the UI thread's processor time (from
#    /proc/<pid>/task/<pid>/schedstat) and the wall clock from the click until the UI thread
#    falls quiet with the workspace and its page list painted. Target: 300 ms of UI time.
# 2. "Preview Book": 40 turns of the whole-book reader (Right, Page Down and clicks on
#    "Next"), the UI thread's time per turn (mean, 95th percentile, worst), then the same in
#    reading mode. Target: 16 ms a turn.
# 3. "Gather Materials" (the material chooser over the 2,000 photos): the UI thread's time
#    until it is shown (target 300 ms), each wheel notch while the thumbnails arrive, down to
#    the end of the grid (target 16 ms a notch), and the program's resident memory before
#    the chooser, its peak while scrolling, and after closing; twice, so that growth from
#    one opening to the next shows.
# Each figure is printed with the machine load beside it and a verdict against its target.
#
# Needs Xvfb, xdotool and ffmpeg (scripts/setup installs them), a built program (KV_BIN,
# default build/bin/quenmoor_cofra) and the home tool (KV_HOME_TOOL, default
# build/bench/kv_book_measure_home). KV_PHOTOS=<folder> keeps the generated photos there
# between runs (they are written only when missing); KV_SHOTS=<folder> keeps a screenshot
# of each step; KV_DISPLAY_NUMBER picks the Xvfb display (default 62). Click positions are
# those of the program's default window on a 1680 x 1050 screen.
set -euo pipefail
cd "$(dirname "$0")/.."
keep=${1:-}
bin=$(realpath "${KV_BIN:-build/bin/quenmoor_cofra}")
tool=$(realpath "${KV_HOME_TOOL:-build/bench/kv_book_measure_home}")
display=":${KV_DISPLAY_NUMBER:-62}"
home=$(mktemp -d /tmp/kv-book-measure.XXXXXX)
photos=${KV_PHOTOS:-$home/Pictures/Family}
shots=${KV_SHOTS:-}
log="$home/program.log"

. bench/real_program_common.sh

load() { cut -d' ' -f1-3 /proc/loadavg; }
rss_mb() { awk '/^VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$1/status" 2>/dev/null || echo 0; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t ? "meets" : "MISSES") }'; }

# The sampling below starts no process: the UI thread's processor time (ns) is read with the
# shell's own read, the clock is EPOCHREALTIME (µs) and the pause a read that times out.
exec {pause}<> <(:)
nap() { read -r -t "$1" -u "$pause" _ || true; }
read_ui() { read -r ui_now _ <"/proc/$program/task/$program/schedstat" || ui_now=0; }
read_wall() { wall_now=${EPOCHREALTIME/./}; }

# mark, then settle <quiet ms> <limit ms>: waits until the UI thread has used no processor
# time for the quiet time (at most the limit) and sets busy_ms (the UI thread's time since
# the mark), last_ms (the wall clock from the mark to its last work) and slice_ms (the most
# it used between two samples, about 10 ms apart: its longest stretch of work).
mark() {
  read_ui
  ui_from=$ui_now
  read_wall
  wall_from=$wall_now
}
settle() {
  local quiet_ms=$1 limit_ms=$2 last_used=$ui_from last_change=$wall_from slice=0
  while :; do
    nap 0.01
    read_wall
    read_ui
    if [ "$ui_now" != "$last_used" ]; then
      [ $((ui_now - last_used)) -gt "$slice" ] && slice=$((ui_now - last_used))
      last_used=$ui_now
      last_change=$wall_now
    fi
    if [ $(((wall_now - last_change) / 1000)) -ge "$quiet_ms" ] \
      || [ $(((wall_now - wall_from) / 1000)) -ge "$limit_ms" ]; then
      break
    fi
  done
  busy_ms=$(awk -v a="$last_used" -v b="$ui_from" 'BEGIN { printf "%.1f", (a - b) / 1e6 }')
  slice_ms=$(awk -v a="$slice" 'BEGIN { printf "%.1f", a / 1e6 }')
  last_ms=$(((last_change - wall_from) / 1000))
}


# Mean, 95th percentile and worst of the figures in the file, one a line.
stats() { sort -n "$1" | awk '{ v[NR] = $1; s += $1 } END { i = int(NR * 0.95 + 0.999); if (i > NR) i = NR;
  printf "%.1f %.1f %.1f", s / NR, v[i], v[NR] }'; }

# The home.
mkdir -p "$home/.config/quenmoor_cofra" "$photos"
echo '{"onboarding_completed": true}' >"$home/.config/quenmoor_cofra/preferences.json"
start_program
stop_program
echo "home: $home; machine load $(load)"
HOME="$home" XDG_RUNTIME_DIR="$home" "$tool" "$photos" 400 2000 200 | sed 's/^/home: /'

# The program's other window (a dialog it shows): its id and origin.
dialog_window() {
  local w
  dialog=""
  for _ in $(seq 1 50); do
    for w in $(xdotool search --onlyvisible --pid "$program" 2>/dev/null); do
      [ "$w" != "$window" ] && dialog=$w
    done
    [ -n "$dialog" ] && break
    nap 0.1
  done
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  dialog_x=$X
  dialog_y=$Y
}
dialog_click() { xdotool mousemove $((dialog_x + $1)) $((dialog_y + $2)) click 1; }

# 1. The book's opening.
: >"$log"
start_program
nap 5
read_ui
echo "idle program: UI thread $(awk -v a="$ui_now" 'BEGIN { printf "%.0f", a / 1e6 }') ms since its start; load $(load)"
click 87 401 # "Veyra Book" in the navigation
nap 3
shot 1-library
echo "library: resident memory $(rss_mb "$program") MB"
mark
click 411 619 # the book's card
settle 700 20000
shot 2-workspace
echo "open the 200-page book: UI thread $busy_ms ms (longest stretch $slice_ms ms), quiet $last_ms ms after the click;" \
  "target 300 ms of UI time: $(verdict "$busy_ms" 300); load $(load)"
nap 2

# 2. The whole-book reader, in preview mode then in reading mode: 40 turns each, by Right,
#    Page Down and clicks on "Next" in turn.
mark
click 1112 26 # "Preview Book"
dialog_window
settle 500 20000
echo "open the reader: UI thread $busy_ms ms, quiet $last_ms ms after the click; load $(load)"
shot 3-reader-preview
turns() {
  local mode=$1 kind file
  : >"$home/turns-all"
  for kind in Right Next click; do : >"$home/turns-$kind"; done
  : >"$home/slices"
  for turn in $(seq 0 39); do
    case $((turn % 3)) in
      0) kind=Right ;;
      1) kind=Next ;; # Page Down
      2) kind=click ;;
    esac
    [ "$kind" = click ] && xdotool mousemove $((dialog_x + 1398)) $((dialog_y + 861)) && nap 0.3
    mark
    if [ "$kind" = click ]; then xdotool click 1; else xdotool key "$kind"; fi
    settle 250 3000
    echo "$busy_ms" >>"$home/turns-all"
    echo "$busy_ms" >>"$home/turns-$kind"
    echo "$slice_ms" >>"$home/slices"
    [ "$turn" = 20 ] && shot "4-reader-$mode-turning"
  done
  read -r mean p95 worst <<<"$(stats "$home/turns-all")"
  echo "reader ($mode): 40 turns, UI thread per turn mean $mean ms, p95 $p95 ms, worst $worst ms;" \
    "target 16 ms: $(verdict "$p95" 16) (p95), $(verdict "$worst" 16) (worst); load $(load)"
  for kind in Right Next click; do
    read -r mean p95 worst <<<"$(stats "$home/turns-$kind")"
    local name=$kind
    [ "$kind" = Next ] && name="Page Down"
    [ "$kind" = click ] && name='clicks on "Next"'
    echo "reader ($mode): $name: mean $mean ms, p95 $p95 ms, worst $worst ms"
  done
  read -r mean p95 worst <<<"$(stats "$home/slices")"
  echo "reader ($mode): the UI thread's longest stretch within a turn: p95 $p95 ms, worst $worst ms; target 16 ms: $(verdict "$worst" 16)"
}
turns preview
dialog_click 901 36 # "Read Book"
nap 1.5
shot 5-reader-reading
turns reading
shot 6-reader-reading-end
xdotool key Escape
nap 2
echo "reader closed: resident memory $(rss_mb "$program") MB (the page images stay in their shared cache); load $(load)"

# 3. The material chooser over the 2,000 photos, twice: its opening, wheel notches down the
#    grid while the thumbnails arrive, and the resident memory before, at its peak and after.
chooser() {
  local round=$1 before peak rss notch
  before=$(rss_mb "$program")
  mark
  click 639 252 # "Gather Materials"
  dialog_window
  settle 400 20000
  peak=$(rss_mb "$program")
  echo "chooser ($round): shown with its first thumbnails after UI thread $busy_ms ms (longest stretch $slice_ms ms)," \
    "quiet $last_ms ms after the click; target 300 ms: $(verdict "$busy_ms" 300); load $(load)"
  shot "7-chooser-$round-open"
  xdotool mousemove $((dialog_x + 285)) $((dialog_y + 544)) # over the grid
  nap 0.5
  : >"$home/notches-$round"
  : >"$home/notch-stretches-$round"
  for notch in $(seq 1 "${KV_NOTCHES:-240}"); do
    mark
    xdotool click 5
    # The notch's 60 ms in samples about 10 ms apart: the most used between two is its
    # longest stretch of work.
    local last=$ui_from stretch=0
    for _ in 1 2 3 4 5 6; do
      nap 0.01
      read_ui
      [ $((ui_now - last)) -gt "$stretch" ] && stretch=$((ui_now - last))
      last=$ui_now
    done
    awk -v a="$ui_now" -v b="$ui_from" 'BEGIN { printf "%.2f\n", (a - b) / 1e6 }' >>"$home/notches-$round"
    awk -v a="$stretch" 'BEGIN { printf "%.2f\n", a / 1e6 }' >>"$home/notch-stretches-$round"
    if [ $((notch % 10)) = 0 ]; then
      rss=$(rss_mb "$program")
      [ "$rss" -gt "$peak" ] && peak=$rss
    fi
    [ "$notch" = 60 ] && shot "8-chooser-$round-scrolling"
  done
  mark
  settle 500 10000
  rss=$(rss_mb "$program")
  [ "$rss" -gt "$peak" ] && peak=$rss
  shot "9-chooser-$round-end"
  read -r mean p95 worst <<<"$(stats "$home/notches-$round")"
  echo "chooser ($round): $(wc -l <"$home/notches-$round") wheel notches 60 ms apart, UI thread per notch mean $mean ms," \
    "p95 $p95 ms, worst $worst ms; target 16 ms: $(verdict "$p95" 16) (p95), $(verdict "$worst" 16) (worst); load $(load)"
  read -r mean p95 worst <<<"$(stats "$home/notch-stretches-$round")"
  echo "chooser ($round): the UI thread's longest stretch within a notch: p95 $p95 ms, worst $worst ms;" \
    "target 16 ms: $(verdict "$worst" 16)"
  xdotool key Escape
  nap 3
  echo "chooser ($round): resident memory before $before MB, peak while scrolling $peak MB, after closing" \
    "$(rss_mb "$program") MB; load $(load)"
}
chooser first
chooser second
shot 10-after-chooser
stop_program
