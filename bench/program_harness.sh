#!/usr/bin/env bash
# The start-up and CPU harness of the real program in a window, with the renderer the program picks for
# itself (set SDL_RENDER_DRIVER to force one), at each window size and on each video driver asked for:
#   first frame   process start to the first presented frame;
#   idle          CPU over 5 s on the settled home page (the terms accepted beforehand, so no pop-up);
#   ring          CPU per frame while connecting, the progress ring running (CPU over 1.5 s / 90 frames,
#                 the loop's 60 frames a second);
#   connected     CPU over 10 s while connected, the pulse running and the rates changing once a second;
#   max RSS       the highest resident memory of the whole run.
# CPU is read in nanoseconds (/proc/PID/task/*/schedstat), so even 0.01 % is resolvable. On the X driver the X
# server's own CPU over the same spans is shown beside it (+server). The demo host and services run as in
# `./vpnui.sh demo`; the harness connects through the automation interface like a tap on Connect.
# Started as root, it runs the program as the unprivileged user `nobody` (HOME in its own folder), as a
# desktop session runs it: a program's per-user caches and rights are a user's. AS_ROOT=1 keeps the program
# running as root.
#   bench/program_harness.sh [BUILD_DIR] [RUNS]
#   SIZES="540x960 1080x1920" DRIVERS="x11 offscreen" (the defaults; x11 needs Xvfb, skipped without it)
set -euo pipefail
build=${1:-build/dev}
runs=${2:-5}
sizes=${SIZES:-540x960 1080x1920}
drivers=${DRIVERS:-x11 offscreen}
program="$build/apps/vpnui/vpnui"
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The command the program runs under, and its environment: as `nobody` with a home of its own when the
# harness is root.
as_user=()
as_env=()
runs_as=$(id -un)
if [ "$(id -u)" = 0 ] && [ "${AS_ROOT:-0}" != 1 ]; then
  if id nobody >/dev/null 2>&1 && command -v setpriv >/dev/null; then
    chmod 711 "$work"
    mkdir -p "$work/home" && chown nobody "$work/home"
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --inh-caps=-all)
    as_env=(-u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$work/home")
    runs_as=nobody
  else
    echo "no user nobody or no setpriv: the program runs as root"
  fi
fi
echo "the program runs as $runs_as"

cpu_ns() { # time on a CPU of a process, summed over its threads (a GL rasteriser runs several), in nanoseconds
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%.0f\n", t }'
}
# CPU of process $1 over `sleep $2`, in nanoseconds; of the X server too (second word) when there is one.
cpu_over() {
  local b xb a xa
  b=$(cpu_ns "$1"); xb=0; [ -n "$xvfb_pid" ] && xb=$(cpu_ns "$xvfb_pid")
  sleep "$2"
  a=$(cpu_ns "$1"); xa=0; [ -n "$xvfb_pid" ] && xa=$(cpu_ns "$xvfb_pid")
  echo $((a - b)) $((xa - xb))
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

start_xvfb() {
  command -v Xvfb >/dev/null || return 1
  # -noreset: a desktop's X server has other clients and keeps its state from one program's run to the next.
  # Without it, Xvfb resets after each run's exit (it forks xkbcomp and makes its screen anew), and the next
  # start, which follows at once, would pay for that: about 20 ms more to the first frame at 1080x1920.
  Xvfb :97 -screen 0 2000x2000x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do
    [ -e /tmp/.X11-unix/X97 ] && return 0
    sleep 0.01
  done
  return 1
}

# Copies the program's log from the pipe $work/err to $work/log, and writes to the pipe $work/ready the
# time the first presented frame was told, as soon as it is (or "none" when the log ends without it): a
# blocking read, so the time is the line's own, not that of a poll.
follow_log() {
  local line said=""
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$work/log"
    if [ -z "$said" ] && [[ $line == *"first frame presented"* ]]; then
      said=$EPOCHREALTIME
      echo "$said" >"$work/ready"
    fi
  done <"$work/err"
  [ -n "$said" ] || echo none >"$work/ready"
}

# Starts the program on driver $1 at size $2 with the terms accepted, its automation on fd 3, and waits for
# its first presented frame: sets program_pid, log_pid and first_us.
start_program() {
  local driver=$1 size=$2 env_driver start at
  rm -rf "$work/data" && mkdir -p "$work/data"
  printf '{"format":"vpnui-store","version":1,"values":{"Term":true}}' >"$work/data/store.json"
  if [ "$runs_as" = nobody ]; then chown -R nobody "$work/data"; fi
  : >"$work/log"
  rm -f "$work/in" "$work/err" "$work/ready" && mkfifo "$work/in" "$work/err" "$work/ready"
  env_driver=(SDL_VIDEODRIVER=offscreen)
  [ "$driver" = x11 ] && env_driver=(SDL_VIDEODRIVER=x11 DISPLAY=:97)
  follow_log &
  log_pid=$!
  # Shell built-ins only from here to the first frame: no process of the harness's own starts meanwhile.
  start=$EPOCHREALTIME
  env "${as_env[@]}" "${env_driver[@]}" VPNUI_WINDOW_SIZE="$size" "${as_user[@]}" "$program" --verbose --data-dir "$work/data" --automation stdio \
    <"$work/in" >"$work/answers" 2>"$work/err" &
  program_pid=$!
  exec 3>"$work/in"
  read -r at <"$work/ready"
  if [ "$at" = none ]; then
    echo "the program ended early:"
    cat "$work/log"
    exit 1
  fi
  first_us=$((${at//[.,]/} - ${start//[.,]/}))
}

# Waits for the program (told to quit) and for its log to be copied to the end.
end_program() {
  wait "$program_pid" 2>/dev/null || true
  wait "$log_pid" 2>/dev/null || true
}

# One start at each size on the new server that is not measured, so that every measured start meets a
# server that has shown a window of its size before, as a desktop's server has: Xvfb's screen memory is
# brought in only where a window first draws (about 5 ms of a first 1080 x 1920 window), while a real
# screen's is always in use.
warm_up() {
  local size
  for size in $sizes; do
    start_program x11 "$size"
    echo '{"id":1,"cmd":"quit"}' >&3
    exec 3>&-
    end_program
  done
}

one_run() { # driver size -> one line of figures: first_ms idle% ring_ms ring_x_ms conn% conn_x% rss_mib
  start_program "$1" "$2"
  local pid=$program_pid
  # The splash hands over at 5 s; the home page settles within a second after.
  sleep 7
  read -r idle_ns _ < <(cpu_over "$pid" 5)
  echo '{"id":1,"cmd":"tap","op":"MainView.ClickConnect"}' >&3
  # The demo host answers "connecting" after 0.3 s and "connected" 2 s later.
  sleep 0.5
  read -r ring_ns ring_x_ns < <(cpu_over "$pid" 1.5)
  sleep 1.5
  echo '{"id":2,"cmd":"key","key":"back"}' >&3
  sleep 1
  read -r conn_ns conn_x_ns < <(cpu_over "$pid" 10)
  local rss_kib
  rss_kib=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
  grep -q '"id":1,"ok":true' "$work/answers" || { echo "the connect tap failed:"; cat "$work/answers" "$work/log"; exit 1; }
  echo '{"id":3,"cmd":"quit"}' >&3
  exec 3>&-
  end_program
  awk -v f="$first_us" -v i="$idle_ns" -v r="$ring_ns" -v rx="$ring_x_ns" -v c="$conn_ns" -v cx="$conn_x_ns" \
    -v m="$rss_kib" 'BEGIN { printf "%.1f %.3f %.3f %.3f %.2f %.2f %.1f\n",
      f / 1000, i / 5e7, r / 90 / 1e6, rx / 90 / 1e6, c / 1e8, cx / 1e8, m / 1024 }'
}

for driver in $drivers; do
  if [ "$driver" = x11 ]; then
    start_xvfb || { echo "x11: no Xvfb, skipped"; continue; }
    warm_up
  fi
  for size in $sizes; do
    : >"$work/figures"
    for run in $(seq "$runs"); do
      one_run "$driver" "$size" >>"$work/figures"
    done
    col() { awk -v c="$1" '{ print $c }' "$work/figures" | median; }
    printf '%s %s (median of %d): first frame %s ms, idle %s%%, ring %s ms/frame (+server %s), connected %s%% (+server %s%%), max RSS %s MiB\n' \
      "$driver" "$size" "$runs" "$(col 1)" "$(col 2)" "$(col 3)" "$(col 4)" "$(col 5)" "$(col 6)" "$(col 7)"
    grep -m1 "^renderer:" "$work/log" | sed "s/^/  /" || true
  done
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
done
