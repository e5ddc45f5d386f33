#!/usr/bin/env bash
# Runs one fuzz target on its corpus for a while:
#   bash scripts/fuzz.sh TARGET SECONDS [--keep]
# Builds the libFuzzer programs into ./build-fuzz first (clang; only what the
# target needs). Inputs that reach new code are added to fuzz/corpus/TARGET only
# with --keep; otherwise they go to a scratch folder that is removed at the end.
# A finding (crash, leak, timeout, sanitizer report) is saved as
# fuzz/findings/TARGET/crash-... and the script exits non-zero; replay it with
#   ./build-fuzz/fuzz/TARGET fuzz/findings/TARGET/crash-...
# Runs at the lowest priority; FUZZ_JOBS sets the build's parallel jobs (2).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ] || [ $# -gt 3 ] || { [ $# -eq 3 ] && [ "$3" != --keep ]; } ||
   ! [[ "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 TARGET SECONDS [--keep]" >&2
  echo "targets: $(cd fuzz && ls ./*_fuzz.cc | sed 's|./||; s|\.cc$||' | tr '\n' ' ')" >&2
  exit 64
fi
target=$1 seconds=$2 keep=${3:-}
if [ ! -f "fuzz/$target.cc" ]; then
  echo "no fuzz target fuzz/$target.cc" >&2
  exit 64
fi

if [ ! -f build-fuzz/CMakeCache.txt ]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKALVENTO_BUILD_FUZZERS=ON -DKALVENTO_BUILD_TESTS=OFF -DKALVENTO_BUILD_BENCH=OFF \
    "${launcher[@]}" >/dev/null
fi
nice -n 19 cmake --build build-fuzz --target "$target" -j"${FUZZ_JOBS:-2}"

corpus=fuzz/corpus/$target
findings=fuzz/findings/$target
mkdir -p "$corpus" "$findings"
# libFuzzer writes what it finds new into the first folder it is given.
if [ "$keep" = --keep ]; then
  folders=("$corpus")
else
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  folders=("$scratch" "$corpus")
fi
nice -n 19 "./build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=30 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" "${folders[@]}"
