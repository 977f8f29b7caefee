#!/usr/bin/env bash
# Runs the demo from a build folder: a real window with a display, headless screenshots without one.
set -euo pipefail
build=$1
shift
exec "$build/apps/vpnui/vpnui" "$@"
