#!/usr/bin/env bash
# Builds the runtime, the table engine, the table layer, the dispatcher and
# the mail client with AddressSanitizer and UndefinedBehaviorSanitizer (clang,
# every finding fatal) into ./build-asan, runs their test suites and replays
# every fuzz corpus once.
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

# The suites run here; what does not is named in the README ("Sanitizers").
suites=(runtime_test db_tests db_ntx_test db_expr_test pg_test_server
  tables_test mail_test cmail cmail_test cmail_dispatcher_test
  kalvento-dbf dbf_maintenance_test)
fuzzers=()
for source in fuzz/*_fuzz.cc; do
  fuzzers+=("$(basename "$source" .cc)")
done
cmake --build build-asan -j"$jobs" --target "${suites[@]}" "${fuzzers[@]}"
[ "${1:-}" = --build-only ] && exit 0

# Suites and targets not built here leave placeholders behind ("<suite>_NOT_BUILT",
# fuzz_replay_* whose program is missing); the desktop fixture serves only the
# window tests, which do not run here.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
QT_QPA_PLATFORM=offscreen ctest --test-dir build-asan --output-on-failure -j"$jobs" \
  -E "_NOT_BUILT\$|^desktop_(start|stop)\$" "$@"
