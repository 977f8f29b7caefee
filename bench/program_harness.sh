#!/usr/bin/env bash
# The start-up and idle harness of the real program in a window (SDL's offscreen video driver, so no
# display is needed, software rendering as on a machine without a GPU): process start to the first presented frame, CPU over 5 s of idle on the home page
# once its animations have settled, and the maximum resident memory. The demo host and services run as in
# `./vpnui.sh demo`.
#   bench/program_harness.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build/dev}
runs=${2:-3}
program="$build/apps/vpnui/vpnui"
ticks_per_second=$(getconf CLK_TCK)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpu_ticks() { # utime + stime of a process, in clock ticks
  local stat
  stat=$(<"/proc/$1/stat")
  stat=${stat##*) }
  read -r -a fields <<<"$stat"
  echo $((fields[11] + fields[12]))
}

for run in $(seq "$runs"); do
  rm -rf "$work/data" && mkdir -p "$work/data"
  : >"$work/log"
  start=$(date +%s%N)
  SDL_VIDEODRIVER=offscreen SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 "$program" --data-dir "$work/data" 2>"$work/log" &
  pid=$!
  until grep -q "first frame presented" "$work/log"; do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended early:"; cat "$work/log"; exit 1; }
    sleep 0.001
  done
  first_ms=$((($(date +%s%N) - start) / 1000000))
  # The splash hands over at 5 s; the terms pop-up and the home page settle within a second after.
  sleep 7
  before=$(cpu_ticks "$pid")
  sleep 5
  after=$(cpu_ticks "$pid")
  idle_percent=$(awk -v t=$((after - before)) -v hz="$ticks_per_second" 'BEGIN { printf "%.1f", 100 * t / hz / 5 }')
  rss_kib=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  printf 'run %d: first frame %d ms, idle CPU over 5 s %s%%, max RSS %d MiB\n' \
    "$run" "$first_ms" "$idle_percent" $((rss_kib / 1024))
done
