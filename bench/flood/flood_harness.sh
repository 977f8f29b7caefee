#!/usr/bin/env bash
# The flood benchmark (not a test): the real program with an exec host that, once the home page shows,
# reports CONNECTED and then 100,000 traffic reports a second, for SECONDS real seconds of flood, once on the
# real clock (frames as the loop runs them) and once on the manual clock driven through the automation
# interface as fast as it answers (`advance` one simulated second at a time). Prints the peak resident
# memory, the resident memory at the end and the CPU use of the program over the flood in each.
#   bench/flood/flood_harness.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=${1:-build/dev}
duration=${2:-20}
program="$build/apps/vpnui/vpnui"
flood_host="$(cd "$build/bench" && pwd)/vpnui_flood_host"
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

report() { # PID MODE START_TICKS START_NS
  local ticks elapsed_ns
  ticks=$(($(cpu_ticks "$1") - $3))
  elapsed_ns=$(($(date +%s%N) - $4))
  awk -v mode="$2" -v t="$ticks" -v hz="$ticks_per_second" -v ns="$elapsed_ns" \
    -v peak="$(awk '/^VmHWM:/ { print $2 }' "/proc/$1/status")" \
    -v rss="$(awk '/^VmRSS:/ { print $2 }' "/proc/$1/status")" \
    'BEGIN { printf "%-6s clock: peak RSS %d MiB, RSS at the end %d MiB, CPU %.0f%% of a core over %.0f s\n",
             mode, peak / 1024, rss / 1024, 100 * t / hz / (ns / 1e9), ns / 1e9 }'
}

rm -rf "$work/data"
"$program" --headless --host "exec:$flood_host" --data-dir "$work/data" 2>"$work/real.log" &
pid=$!
sleep 6
start_ticks=$(cpu_ticks "$pid")
start_ns=$(date +%s%N)
sleep "$duration"
report "$pid" real "$start_ticks" "$start_ns"
kill "$pid"
wait "$pid" 2>/dev/null || true

rm -rf "$work/data"
coproc program { exec "$program" --headless --clock manual --automation stdio --host "exec:$flood_host" \
  --data-dir "$work/data" 2>"$work/manual.log"; }
pid=$program_PID
echo '{"id":0,"cmd":"advance","seconds":6}' >&"${program[1]}"
read -r answer <&"${program[0]}"
sleep 1
start_ticks=$(cpu_ticks "$pid")
start_ns=$(date +%s%N)
end=$((SECONDS + duration))
id=0
while [ "$SECONDS" -lt "$end" ]; do
  id=$((id + 1))
  echo "{\"id\":$id,\"cmd\":\"advance\",\"seconds\":1}" >&"${program[1]}"
  read -r answer <&"${program[0]}"
done
report "$pid" manual "$start_ticks" "$start_ns"
echo "manual clock: $id simulated seconds run; last answer $answer"
kill "$pid"
wait "$pid" 2>/dev/null || true
