#!/usr/bin/env bash
# Installs what Kalvento needs on Debian 12 (as root), then configures and builds
# it into ./build. Safe to run again: it installs only what is missing.
# Arguments are passed on to CMake's configure step (e.g. -DKALVENTO_WARNINGS_AS_ERRORS=ON).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev fonts-dejavu-core libcurl4-openssl-dev
  python3 python3-dbf python3-dbfread python3-aiosmtpd openssl
  libpq-dev postgresql
  clang libclang-rt-14-dev
  xvfb openbox x11-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build -j"$(nproc)"
