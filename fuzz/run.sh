#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for SECONDS each (60 unless given), one after another, each on its
# own corpus in BUILD_DIR/corpus/NAME, seeded from the project's own files (the layouts, the demo catalogue,
# the example host's lines, fuzz/seeds) and fed the JSON dictionary fuzz/json.dict. A crash, sanitizer report
# or broken invariant stops the run with the target's report and the input kept in BUILD_DIR/artifacts.
#   fuzz/run.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${2:-$root/build/fuzz}" && pwd)
seeds=$root/fuzz/seeds

# The example host's message lines, one seed each, and all of them as one stream.
host_lines() {
  local out=$1 n=0
  grep -ho '{"object":[^}]*}' "$root/tools/host/example_host.sh" "$root/docs/"*.md 2>/dev/null |
    while IFS= read -r line; do
      n=$((n + 1))
      printf '%s' "$line" >"$out/example-$n.json"
    done || true
}

# The demo catalogue inside an accepted answer envelope, as the catalogue service sends it.
catalogue_envelope() {
  local data
  data=$(sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' "$root/assets/demo/catalogue.json" | awk '{ printf "%s\\n", $0 }')
  printf '{"ret":"200","data":"%s","actionId":"30008"}' "$data"
}

seed() { # NAME CORPUS
  local name=$1 corpus=$2
  case $name in
    json_reader_fuzz)
      cp "$root/assets/demo/catalogue.json" "$root/assets/layouts/"*.json "$seeds/settings/"* "$corpus/" ;;
    host_line_fuzz)
      cp "$seeds/host_line/"* "$corpus/"
      host_lines "$corpus" ;;
    exec_host_stream_fuzz)
      cat "$seeds/host_line/"* | tr '}' '\n' >"$corpus/split-lines.txt"
      for f in "$seeds/host_line/"*; do cat "$f"; echo; done >"$corpus/stream.txt" ;;
    automation_request_fuzz)
      cp "$seeds/automation_request/"* "$corpus/" ;;
    line_splitter_fuzz)
      { printf '\003'; cat "$seeds/automation_request/"*; printf '\r\n\n{"id":9}'; } >"$corpus/requests.txt" ;;
    settings_fuzz)
      cp "$seeds/settings/"* "$corpus/" ;;
    catalogue_answer_fuzz)
      cp "$seeds/catalogue_answer/"* "$corpus/"
      catalogue_envelope >"$corpus/accepted.json" ;;
    host_payload_fuzz)
      cp "$seeds/host_payload/"* "$corpus/" ;;
    location_answer_fuzz)
      cp "$seeds/location_answer/"* "$corpus/" ;;
    layout_fuzz)
      cp "$root/assets/layouts/"*.json "$root/assets/layouts/prefabs/"*.json "$corpus/" ;;
    store_fuzz)
      cp "$seeds/store/"* "$corpus/" ;;
    striped_png_fuzz)
      cp "$seeds/striped_png/"* "$corpus/" ;;
    demo_wire_fuzz)
      cp "$seeds/demo_wire/"* "$corpus/" ;;
    http_wire_fuzz)
      cp "$seeds/http_wire/"* "$corpus/" ;;
    *)
      echo "fuzz/run.sh: no seeds for $name" >&2 ;;
  esac
}

mkdir -p "$build/artifacts"
targets=("$build"/fuzz/*_fuzz)
[ -x "${targets[0]}" ] || { echo "fuzz/run.sh: no fuzz targets in $build/fuzz" >&2; exit 2; }
for target in "${targets[@]}"; do
  name=$(basename "$target")
  corpus=$build/corpus/$name
  mkdir -p "$corpus"
  seed "$name" "$corpus"
  log=$build/artifacts/$name.log
  if ! "$target" -max_total_time="$seconds" -dict="$root/fuzz/json.dict" -timeout=20 -rss_limit_mb=2048 \
      -artifact_prefix="$build/artifacts/$name-" "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzz: $name failed (log $log)" >&2
    exit 1
  fi
  echo "fuzz: $name: $(grep -Eo 'Done [0-9]+ runs' "$log" | tail -n 1 || echo 'ran') in ${seconds} s, corpus $(ls "$corpus" | wc -l) inputs"
done
