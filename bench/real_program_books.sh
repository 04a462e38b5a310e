#!/usr/bin/env bash
# A family's book walked in the real program under Xvfb, as a user makes it, with a
# screenshot of every step (not a CI test: it needs Xvfb and minutes).
#
#   bench/real_program_books.sh [<keep folder>]
#
# 1. A fresh home with onboarding done. kv_books_walk_setup writes a small family tree as a
#    GEDCOM file (three generations, a birth place as long as "Sankt Johann im Pongau,
#    Salzburg, Austria-Hungary", a couple with five children, names with Ü and Å), OpenCV's
#    sample photos of people (one padded into a half-length portrait, its face in the top
#    fifth) and a letter scan.
# 2. In the program: Family Tree, "Import GEDCOM", the file typed into the file dialog, "Full
#    Import"; Photos, "Add Photo Source", "Local Folder", the photo folder typed in; the
#    program scans it and finds the faces; People, "Review Unidentified", three faces
#    identified as their tree persons.
# 3. The program stopped; kv_books_walk_setup stores the letter as a titled document linked
#    to the eldest man and gives the eldest couple a biography and a profile photo (the
#    person editor's save), which the pages above do not reach quickly.
# 4. In the program again: Veyra Book, a new book, its people and materials chosen, a person
#    profile of the man with the long birth place, one of the son whose photo is the
#    half-length portrait, a family group sheet of the couple with five children, a document
#    page of the letter; "Browse 28 Page Designs" with all designs scrolled through; the Navy
#    signature with two photos placed in its frames; the template studio at the default
#    window size (1280 x 720); the whole-book reader, its pages turned; with the UI thread's
#    processor time of each page turn.
#
# Needs Xvfb, xdotool and ffmpeg (scripts/setup installs them), the OpenCV samples
# (opencv-doc) and the built program and helper (KV_BIN, default build/bin/quenmoor_cofra;
# KV_SETUP, default build/bench/kv_books_walk_setup). The click positions are those of the
# program's default window and dialogs on a 1680 x 1050 screen. Screenshots go to KV_SHOTS
# (default /tmp/kv-books-walk-shots); KV_HOLD=<seconds> leaves the program open at the end
# for a look; KV_DISPLAY_NUMBER picks the Xvfb display (default 61).
set -euo pipefail
cd "$(dirname "$0")/.."
keep=${1:-}
bin=$(realpath "${KV_BIN:-build/bin/quenmoor_cofra}")
setup=$(realpath "${KV_SETUP:-build/bench/kv_books_walk_setup}")
display=":${KV_DISPLAY_NUMBER:-61}"
home=$(mktemp -d /tmp/kv-books-walk.XXXXXX)
shots=${KV_SHOTS:-/tmp/kv-books-walk-shots}
log="$home/program.log"
files="$home/family"

. bench/real_program_common.sh

# A click on the screen (dialogs); click, in the main window, is the shared one.
at() { xdotool mousemove "$1" "$2" click 1; }
wheel() { # x y button count: scroll at a screen position
  xdotool mousemove "$1" "$2"
  for _ in $(seq 1 "$4"); do xdotool click "$3"; done
}
typed() { xdotool type --delay 25 "$1"; }
wait_for_log() { # pattern seconds
  for _ in $(seq 1 "$2"); do
    grep -q "$1" "$log" && return 0
    sleep 1
  done
  echo "timed out waiting for \"$1\"" >&2
  return 1
}
step() { echo "$(date +%T) $*"; }
# The UI thread's processor time in milliseconds: from schedstat where the kernel keeps it,
# else from the thread's user and system clock ticks.
ui_cpu_ms() {
  local ns
  ns=$(ui_cpu_ns "$1")
  if [ "$ns" != 0 ]; then
    echo $((ns / 1000000))
  else
    awk -v t="$(getconf CLK_TCK)" '{printf "%d", ($14 + $15) * 1000 / t}' "/proc/$1/task/$1/stat"
  fi
}

mkdir -p "$home/.config/quenmoor_cofra" "$shots"
echo '{"onboarding_completed": true}' >"$home/.config/quenmoor_cofra/preferences.json"
QT_QPA_PLATFORM=offscreen HOME="$home" XDG_RUNTIME_DIR="$home" "$setup" files "$files"
echo "machine load $(cut -d' ' -f1-3 /proc/loadavg)"

# 2. The tree, the photos and the faces through the program's pages.
start_program
step "GEDCOM import"
click 100 352 # "Family Tree"
sleep 2
click 1005 320 # "Import GEDCOM"
sleep 2
click 640 265 # "Choose GEDCOM File"
sleep 2
typed "$files/uerlinger.ged"
xdotool key Return
sleep 3
shot 01-gedcom-preview
click 640 521 # "Full Import (Create Missing People)"
sleep 4
shot 02-gedcom-imported
click 755 390 # "Done"
sleep 1
click 40 27 # back
sleep 1

step "photo source and face scan"
click 100 260 # "Photos"
sleep 3
click 765 490 # "Add Photo Source"
sleep 2
click 504 395 # "Local Folder / This Computer"
sleep 2
typed "$files/photos"
xdotool key Return
wait_for_log "face detection saved" 120
sleep 2
shot 03-photos-scanned
click 552 188 # "People"
sleep 3
click 765 534 # "Review Unidentified"
sleep 3
shot 04-faces-to-identify
identify() { # screen x of the face's "Identify", the text typed
  at "$1" 512
  sleep 2
  typed "$2"
  sleep 2
  shot "05-identify-$2"
  at 339 302 # the tree person
  sleep 3
}
identify 1095 Karl  # the half-length portrait, fifth face
identify 1095 Lukas # the football photo, fifth face now
identify 611 Lindqvist # the top-left face of the four, third face
shot 06-faces-identified
stop_program

# 3. The details the pages above do not reach quickly.
QT_QPA_PLATFORM=offscreen HOME="$home" XDG_RUNTIME_DIR="$home" "$setup" details "$files"

# 4. The book.
start_program
step "new book"
click 100 401 # "Veyra Book"
sleep 3
click 1146 324 # "Create New Book"
sleep 2
typed "The Family from Sankt Johann"
at 629 323 # "Subtitle (optional)"
typed "Three generations, 1851 to 1930"
at 841 529 # "Create Book"
sleep 3
shot 10-workspace-new

step "people and materials"
click 225 253 # "Choose People"
sleep 3
for y in 168 229 288 348 409 468 529 589 648; do
  at 973 "$y"
  sleep 0.3
done
wheel 629 484 5 5
sleep 1
at 963 641 # the tenth person after scrolling
sleep 1
shot 11-people-chosen
at 925 702 # "Add 10 to Book"
sleep 3
click 640 253 # "Gather Materials"
sleep 4
shot 12-materials
click 302 139 # "Photos"
sleep 2
for _ in 1 2 3; do
  click 255 337 # the first available photo's check box (the chosen one leaves the list)
  sleep 1.5
done
click 476 139 # "Documents"
sleep 2
click 255 337 # the letter's check box
sleep 1.5
shot 13-materials-chosen
click 1048 71 # "Save Selected Material"
sleep 2
shot 14-materials-saved
click 1140 24 # close
sleep 2

add_page() { # the tile's screen position in "Add a Book Page"
  click 1198 321 # "Add Page"
  sleep 2
  at "$1" "$2"
  sleep 3
}
choose_person() { # the person's row in the drop-down
  at 354 85
  sleep 1
  at 272 "$1"
  sleep 2
}
step "profiles, group sheet, document page"
add_page 441 282 # "Person Profile"
choose_person 196 # Johann Ürlinger
shot 20-profile-long-birth-place-dialog
at 977 720 # "Add Person Profile"
sleep 3
add_page 441 282
choose_person 241 # Karl Ürlinger
at 424 207        # his half-length portrait (the book photos by name: the four faces, his, Lukas's)
sleep 2
shot 21-profile-half-length-portrait-dialog
at 977 720
sleep 3
add_page 829 282 # "Family Group Sheet"
sleep 2
shot 22-group-sheet-five-children-dialog
at 1054 790 # "Add Family Group Sheet"
sleep 3
add_page 441 569 # "Document Page"
at 631 121 # "Saved document"
sleep 1
at 631 122 # the letter (the list opens over the box)
sleep 1
at 632 311 # "Date / source (optional)"
typed "4 May 1872, from Linz"
at 632 460 # "Transcription / story"
typed "Dear Mother, dear Father, the journey over the Tauern was long, but we arrived in good health."
sleep 1
shot 23-document-page-dialog
at 890 600 # "Add Document Page"
sleep 3
shot 24-workspace-pages

step "page designs"
click 1026 321 # "Browse 28 Page Designs"
sleep 5
shot 30-gallery-top
wheel 840 600 5 10
sleep 1
shot 31-gallery-middle
wheel 840 600 5 20
sleep 1
shot 32-gallery-end
wheel 840 600 4 30
sleep 1
at 650 450 # "Navy — Signature"
sleep 3
shot 33-navy-signature
place_photo() { # the photo's tile in the picker, then the frame button's wheel turns and place
  at 418 77 # "Add photo"
  sleep 2
  at "$1" 230
  sleep 2
  wheel 1001 544 5 10
  [ "$2" -gt 0 ] && wheel 1001 544 4 "$2"
  sleep 1
  at "$3" "$4"
  sleep 2
}
place_photo 522 0 930 427  # Karl's half-length portrait into the left frame
place_photo 721 2 1073 266 # Lukas's photo into the right frame
shot 34-navy-signature-two-photos
at 1079 126 # "Save book page"
sleep 3
shot 35-workspace-with-design

step "template studio"
click 987 27 # "Template Studio"
sleep 5
shot 40-studio-gallery
xdotool key Escape
sleep 2
shot 41-studio
click 40 27 # back
sleep 2

step "whole-book reader"
click 1222 27 # "Read Book"
sleep 5
shot 50-reader-pages-1
for n in 2 3; do
  before=$(ui_cpu_ms "$program")
  at 1398 862 # "Next"
  sleep 3
  echo "page turn $n: UI thread $(($(ui_cpu_ms "$program") - before)) ms" \
    "(machine load $(cut -d' ' -f1 /proc/loadavg))"
  shot "50-reader-pages-$n"
done
at 1327 33 # "Return to Preview"
sleep 3
shot 51-reader-preview
[ -n "${KV_HOLD:-}" ] && sleep "$KV_HOLD" # the program left open for a look
stop_program
