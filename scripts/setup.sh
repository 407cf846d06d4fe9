#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Non-interactive and idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake pkg-config python3 python3-glad clang
  libsqlite3-dev nlohmann-json3-dev libsodium-dev libstb-dev
  libcpp-httplib-dev libssl-dev zlib1g-dev libbrotli-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  libkissfft-dev
  libegl-dev libegl-mesa0 libgl1-mesa-dri libgl-dev libgles-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  iproute2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
