#!/usr/bin/env bash
# The DBF store and the PostgreSQL store side by side, in one run:
#   bench/db/stores.sh [BUILD_DIR]      (default: build; needs store_bench built)
# Starts a PostgreSQL server of Debian's package in a temporary folder,
# listening only on a Unix socket there, with its default settings, runs
# store_bench on drive B: for both stores, and stops it. Run as root, the
# server runs as "nobody". The store's sessions commit without waiting for the
# server's disk unless KALVENTO_DURABLE=1 is set, as the files do. Arguments
# after BUILD_DIR go to store_bench (--benchmark_filter=Append). To see how
# the server and the programs share the cores, run it under `taskset -c 0`
# (one core) and without (all).
set -euo pipefail
BUILD=${1:-build}
BIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
DIR=$(mktemp -d /tmp/kalvento-stores-XXXXXX)
AS=()
if [ "$(id -u)" = 0 ]; then chown nobody "$DIR"; AS=(setpriv --reuid=nobody --regid=nogroup --clear-groups); fi
stop() {
  "${AS[@]}" "$BIN/pg_ctl" -D "$DIR/data" -m fast -w stop > /dev/null 2>&1 || true
  rm -rf "$DIR"
}
trap stop EXIT
"${AS[@]}" "$BIN/initdb" -D "$DIR/data" -U kalvento -A trust -E UTF8 --locale=C > /dev/null
"${AS[@]}" "$BIN/pg_ctl" -D "$DIR/data" -l "$DIR/data/server.log" -w \
  -o "-k $DIR -c listen_addresses=" start > /dev/null
mkdir -p "$DIR/files"
chmod 777 "$DIR/files"
export KALVENTO_DRIVE_B="$DIR/files"
export KALVENTO_TABLES_B="postgresql:///postgres?host=$DIR&user=kalvento"
"$BUILD/bench/db/store_bench" "${@:2}"
