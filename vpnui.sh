#!/usr/bin/env bash
# The project's front door: set-up, build, demo, tests and benchmarks.
#   ./vpnui.sh demo      set up, build, run the demo (a window, or headless screenshots without a display)
#   ./vpnui.sh test      set up, build, run every test, then again under the sanitizers
#   ./vpnui.sh bench     set up, build, run the benchmarks
#   ./vpnui.sh fuzz [SECONDS]  set up (with clang), build the fuzz targets, run each for SECONDS (60)
#   ./vpnui.sh build [PRESET]
set -euo pipefail
cd "$(dirname "$0")"

setup() {
  ./scripts/setup-debian.sh "$@"
  if [ -z "${JAVA_HOME:-}" ]; then
    JAVA_HOME=$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")
    export JAVA_HOME
  fi
}

# build PRESET [TARGET...]: every target of the preset, or only the ones named.
build() {
  local preset=$1
  shift
  local targets=()
  for target in "$@"; do
    targets+=(--target "$target")
  done
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" "${targets[@]}"
}

run_tests() {
  local preset=$1
  build "$preset"
  ctest --preset "$preset" -j "$(nproc)"
}

cmd=${1:-help}
case "$cmd" in
  demo)
    setup
    # The program and its pictures only: the demo runs nothing else.
    build dev vpnui
    shift
    exec ./scripts/demo.sh build/dev "$@"
    ;;
  test)
    setup
    run_tests ci
    run_tests asan
    ;;
  bench)
    setup
    build dev
    ./build/dev/bench/vpnui_bench "${@:2}"
    ;;
  fuzz)
    setup fuzz
    build fuzz
    ./fuzz/run.sh "${2:-60}" build/fuzz
    ;;
  build)
    setup
    build "${2:-dev}"
    ;;
  help | -h | --help)
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
    ;;
  *)
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//' >&2
    echo "vpnui.sh: unknown command '$cmd'" >&2
    exit 2
    ;;
esac
