#!/usr/bin/env bash
# Runs the demo from a build folder. With a display: the app in a real window with the built-in demo
# host and demo services. Without one: the same app headless, driven through its automation interface
# through the whole flow (splash, terms, home, server list, connect, connected, speed test, IP location,
# mode switch, disconnect), writing a screenshot of each step. Options given after the build folder
# (`--language de`) go to the program in both cases.
set -euo pipefail
build=$1
shift
program="$build/apps/vpnui/vpnui"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  [ $# -gt 0 ] || set -- --demo
  exec "$program" "$@"
fi
# Without a display the options given (e.g. --language de) go to every headless run of the walk.
options=("$@")

out="$(cd "$build" && pwd)/demo-screenshots"
rm -rf "$out" && mkdir -p "$out/data"
# One headless run on the manual clock; later runs append to the same log.
start() {
  coproc APP { "$program" --demo --headless --clock manual --automation stdio --data-dir "$out/data" "${options[@]}" "$@" 2>>"$out/log.txt"; }
}
id=0
ask() {
  id=$((id + 1))
  printf '{"id":%d,%s}\n' "$id" "$1" >&"${APP[1]}"
  local answer
  IFS= read -r answer <&"${APP[0]}"
  case "$answer" in
    *'"ok":true'*) ;;
    *) echo "demo: the app answered $answer to $1" >&2; exit 1 ;;
  esac
}
shot() { ask "\"cmd\":\"screenshot\",\"path\":\"$out/$1.png\""; echo "  $out/$1.png"; }

echo "no display: running the demo headless; screenshots:"
start
ask '"cmd":"advance","seconds":1.5'; shot 1-splash
ask '"cmd":"advance","seconds":4'; shot 2-terms
ask '"cmd":"key","key":"back"'
ask '"cmd":"advance","seconds":1'; shot 3-home
ask '"cmd":"tap","op":"MainView.ClickVpnNode"'
ask '"cmd":"advance","seconds":0.5'; shot 4-server-list
for fling in 1 2 3; do
  ask '"cmd":"drag","from":[540,1500],"to":[540,600],"seconds":0.1'
  ask '"cmd":"advance","seconds":2'
done
ask '"cmd":"tap","op":"VpnNodeView.ClickNode","arg":35'
ask '"cmd":"advance","seconds":0.2'; shot 5-server-list-picked
ask '"cmd":"tap","op":"VpnNodeView.ClickBack"'
ask '"cmd":"advance","seconds":0.5'
ask '"cmd":"tap","op":"MainView.ClickConnect"'
ask '"cmd":"advance","seconds":1'; shot 6-connecting
ask '"cmd":"advance","seconds":2'; shot 7-connected-summary
ask '"cmd":"key","key":"back"'
ask '"cmd":"advance","seconds":62.5'; shot 8-connected-home
ask '"cmd":"tap","op":"MainApp.ShowSpeedTestView"'
ask '"cmd":"advance","seconds":0.5'
ask '"cmd":"tap","op":"SpeedTestView.ClickSpeedTest"'
ask '"cmd":"advance","seconds":3.2'; shot 8a-speed-test
ask '"cmd":"tap","op":"SpeedTestView.ClickSpeedTest"'
ask '"cmd":"key","key":"back"'
ask '"cmd":"advance","seconds":0.5'
ask '"cmd":"tap","op":"MainApp.ShowLocationView"'
# The geolocation answer comes over a real loopback connection: a few short advances give it real time.
for wait in 1 2 3 4 5 6 7 8; do
  ask '"cmd":"advance","seconds":0.1'
  sleep 0.05
done
ask '"cmd":"wheel","x":540,"y":690,"dy":-1'
ask '"cmd":"advance","seconds":0.5'; shot 8b-ip-location
ask '"cmd":"key","key":"back"'
ask '"cmd":"advance","seconds":0.5'
ask '"cmd":"tap","op":"MainView.ClickTab","arg":1'
ask '"cmd":"advance","seconds":0.5'; shot 9-switching-overlay
ask '"cmd":"advance","seconds":1.5'
ask '"cmd":"tap","op":"MainView.ClickConnect"'
ask '"cmd":"advance","seconds":1'; shot 10-disconnected
ask '"cmd":"quit"'
wait "$APP_PID" 2>/dev/null || true

# The desktop build without a host: the terms were closed above, so the home page shows at once.
start --host none
ask '"cmd":"advance","seconds":6'
sleep 1  # the demo catalogue answers in real time
ask '"cmd":"advance","seconds":0.5'
ask '"cmd":"tap","op":"MainView.ClickConnect"'
ask '"cmd":"advance","seconds":0.5'; shot 11-notice-no-service
ask '"cmd":"quit"'
wait "$APP_PID" 2>/dev/null || true
echo "the app's log: $out/log.txt"
