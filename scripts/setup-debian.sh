#!/usr/bin/env bash
# Installs everything vpnui needs on a Debian 12 machine: compiler, build tools, libraries, fonts, country
# flags and a JDK, all from Debian's registry. Idempotent and quiet when nothing is missing.
#   scripts/setup-debian.sh [fuzz]   (fuzz adds clang and its sanitizer and libFuzzer runtimes)
set -euo pipefail

packages=(
  ca-certificates git cmake ninja-build g++ pkg-config
  libsdl2-dev libsdl2-ttf-dev libx11-dev libpng-dev zlib1g-dev libjpeg-dev
  libsimdjson-dev libcurl4-openssl-dev libssl-dev openssl libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libfontconfig-dev fontconfig fonts-noto-core fonts-wqy-microhei
  librsvg2-bin iso-flags-svg iso-codes
)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-dev)
fi
# A JDK that is already there (from elsewhere) is used as it is, never replaced by a clashing one.
command -v javac >/dev/null 2>&1 || packages+=(openjdk-17-jdk-headless)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq >/dev/null
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

