#!/usr/bin/env bash
# Builds the runtime and the table engine with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, every finding fatal) into ./build-asan,
# runs their test suites and replays the fuzz corpora once.
#   bash scripts/sanitizer-tests.sh [--build-only | CTEST-ARGUMENTS...]
# e.g. -R 'fuzz_replay' for the corpora alone. What does not run here is named
# in the README ("Sanitizers").
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKALVENTO_SANITIZE=ON -DKALVENTO_BUILD_BENCH=OFF -DKALVENTO_WARNINGS_AS_ERRORS=ON \
  "${launcher[@]}" >/dev/null

# The suites and fuzz targets run here; those of the window layer and of the
# Qt-based libraries are named in the README as not yet under the sanitizers.
suites=(runtime_test db_tests db_ntx_test db_expr_test pg_test_server)
fuzzers=()
for source in fuzz/*_fuzz.cc; do
  name=$(basename "$source" .cc)
  case $name in mail_*) continue ;; esac  # the dispatcher's library needs Qt
  fuzzers+=("$name")
done
cmake --build build-asan -j"$jobs" --target "${suites[@]}" "${fuzzers[@]}"
[ "${1:-}" = --build-only ] && exit 0

# Suites and targets not built here leave placeholders behind ("<suite>_NOT_BUILT",
# fuzz_replay_* whose program is missing); the set-up script's test needs the
# table tool and the desktop fixture serves only the window tests, neither built here.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
QT_QPA_PLATFORM=offscreen ctest --test-dir build-asan --output-on-failure -j"$jobs" \
  -E "_NOT_BUILT\$|^fuzz_replay_mail_|^desktop_(start|stop)\$|^mail_data_dir_script\$" "$@"
