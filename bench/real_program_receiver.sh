#!/usr/bin/env bash
# The local network receiver of the real program against silent peers, seen from outside.
#
#   bench/real_program_receiver.sh [<connections> [<seconds>]]
#
# A fresh home with onboarding done; the program started under Xvfb with at most 1,024
# open files (ulimit -n 1024), the Sync & Storage page opened and "START LOCAL RECEIVER"
# pressed. A peer then opens <connections> (default 1,100) connections to port 47831 that
# never send a byte, and holds them for <seconds> (default 45), connecting again whenever
# the program closes one. Every 5 seconds: whether the program still runs, whether GET
# /health answers, how many of the peer's connections are open, and the UI thread's own
# processor time over the last 5 seconds (from /proc/<pid>/task/<pid>/schedstat).
#
# Needs Xvfb, xdotool and python3 and a built program (KV_BIN, default
# build/bin/quenmoor_cofra). The click positions are those of the program's default
# window; KV_SHOTS=<folder> keeps a screenshot of each step.
set -euo pipefail
cd "$(dirname "$0")/.."
connections=${1:-1100}
seconds=${2:-45}
bin=$(realpath "${KV_BIN:-build/bin/quenmoor_cofra}")
display=":${KV_DISPLAY_NUMBER:-96}"
home=$(mktemp -d /tmp/kv-real-receiver.XXXXXX)
shots=${KV_SHOTS:-}
log="$home/program.log"

keep=""
. bench/real_program_common.sh

mkdir -p "$home/.config/quenmoor_cofra"
echo '{"onboarding_completed": true}' >"$home/.config/quenmoor_cofra/preferences.json"
(ulimit -n 1024 && exec env HOME="$home" XDG_RUNTIME_DIR="$home" "$bin") >>"$log" 2>&1 &
program=$!
for _ in $(seq 1 100); do
  window=$(xdotool search --onlyvisible --pid "$program" 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.2
done
sleep 3
eval "$(xdotool getwindowgeometry --shell "$window")"
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep 2; }
wheel() { xdotool mousemove $((X + 760)) $((Y + 490)) click --repeat "$2" "$1"; sleep 1.5; }
echo "open files allowed: $(awk '/Max open files/ {print $4}' /proc/$program/limits); machine load $(cut -d' ' -f1-3 /proc/loadavg)"

click 104 609 # "Sync & Storage" in the navigation
shot 1-sync-storage
wheel 5 10
click 768 658 # "ADVANCED"
wheel 5 15
wheel 4 6
shot 2-advanced
click 397 364 # "START LOCAL RECEIVER" in MOBILE LOCAL SYNC
shot 3-receiver-started
if ! curl -s -m 5 http://127.0.0.1:47831/health | grep -q ready; then
  echo "the receiver did not start (see the screenshots)"
  exit 1
fi

python3 - "$program" "$connections" "$seconds" <<'EOF'
import os, selectors, socket, sys, time, urllib.request

pid, count, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
selector = selectors.DefaultSelector()

def connect():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setblocking(False)
    s.connect_ex(("127.0.0.1", 47831))
    selector.register(s, selectors.EVENT_READ)

def alive():
    try:
        os.kill(pid, 0)
        return open(f"/proc/{pid}/stat").read().split()[2] != "Z"
    except OSError:
        return False

def ui_cpu():
    try:
        return int(open(f"/proc/{pid}/task/{pid}/schedstat").read().split()[0])
    except OSError:
        return 0

def health():
    try:
        with urllib.request.urlopen("http://127.0.0.1:47831/health", timeout=5) as answer:
            return answer.status == 200 and b"ready" in answer.read()
    except Exception:
        return False

for _ in range(count):
    connect()
start = time.monotonic()
next_report = start + 5
cpu = ui_cpu()
reconnect_at = []
closed_by_program = 0
answers = []
while time.monotonic() - start < seconds:
    for key, _ in selector.select(timeout=0.2):
        s = key.fileobj
        try:
            s.recv(4096)
        except OSError:
            pass
        selector.unregister(s)
        s.close()
        closed_by_program += 1
        reconnect_at.append(time.monotonic() + 1)
    now = time.monotonic()
    due = [t for t in reconnect_at if t <= now]
    reconnect_at = [t for t in reconnect_at if t > now]
    for _ in due:
        connect()
    if now >= next_report:
        used = ui_cpu()
        ok = health()
        answers.append(ok)
        print(f"{now - start:5.1f} s: program {'runs' if alive() else 'GONE'}, /health "
              f"{'answers' if ok else 'does NOT answer'}, {len(selector.get_map())} silent connections open, "
              f"{closed_by_program} closed by the program so far, UI thread {100 * (used - cpu) / 5e9:.1f} % of a core",
              flush=True)
        cpu = used
        next_report += 5
        if not alive():
            break
print(f"held {count} silent connections for {seconds:.0f} s: program {'runs' if alive() else 'GONE'}, "
      f"/health answered {sum(answers)} of {len(answers)} probes", flush=True)
EOF
shot 4-after-the-peers
if kill -0 "$program" 2>/dev/null; then echo "the program runs"; else echo "the program ended: $(tail -3 "$log")"; fi
