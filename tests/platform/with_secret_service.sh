#!/bin/sh
# Runs a test program in a private D-Bus session and a temporary home of its own, so that it
# never reaches the user's own keyring:
#   with_secret_service.sh keyring <program> [arguments]  with an unlocked GNOME Keyring
#   with_secret_service.sh none <program> [arguments]     with no secret service on the bus
# The program learns what it got from KV_SECRET_SERVICE: "keyring", "none", or
# "unavailable: <reason>" when the session could not be made (its tests then skip).
set -u
mode=$1
shift

dir=$(mktemp -d "${TMPDIR:-/tmp}/kv-secrets.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT INT TERM
mkdir -m 700 "$dir/run" "$dir/home"
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run"
export XDG_DATA_HOME="$dir/home/.local/share" XDG_CONFIG_HOME="$dir/home/.config" XDG_CACHE_HOME="$dir/home/.cache"
# The desktop's own session and keyring stay out of reach, and no desktop steers the
# choice of the keyring backend.
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL XDG_CURRENT_DESKTOP DESKTOP_SESSION \
  KDE_FULL_SESSION KDE_SESSION_VERSION GNOME_DESKTOP_SESSION_ID

if ! command -v dbus-run-session >/dev/null 2>&1; then
  KV_SECRET_SERVICE="unavailable: dbus-run-session is not installed (Debian package dbus-bin)" "$@"
  exit $?
fi

# A bus that starts no services of its own: only what this script starts answers on it.
cat >"$dir/session.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$dir/run</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF

case "$mode" in
keyring)
  if ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
    KV_SECRET_SERVICE="unavailable: gnome-keyring-daemon is not installed (Debian package gnome-keyring)" "$@"
    exit $?
  fi
  # The daemon makes the login keyring with the password from standard input, unlocks it
  # and serves it on the bus; it is stopped when the program ends, so that nothing it
  # holds open outlives the run.
  dbus-run-session --config-file="$dir/session.conf" -- sh -c '
    printf "%s" "kv-test-keyring" | gnome-keyring-daemon --foreground --components=secrets --unlock >/dev/null 2>&1 &
    daemon=$!
    tries=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
      tries=$((tries + 1))
      if [ $tries -ge 300 ] || ! kill -0 $daemon 2>/dev/null; then
        kill $daemon 2>/dev/null
        KV_SECRET_SERVICE="unavailable: gnome-keyring-daemon did not start its secret service" "$@"
        exit $?
      fi
      sleep 0.1
    done
    KV_SECRET_SERVICE=keyring "$@"
    status=$?
    kill $daemon 2>/dev/null
    wait $daemon 2>/dev/null
    exit $status' sh "$@"
  ;;
none)
  dbus-run-session --config-file="$dir/session.conf" -- env KV_SECRET_SERVICE=none "$@"
  ;;
*)
  echo "with_secret_service.sh: unknown mode $mode" >&2
  exit 2
  ;;
esac
