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
#
# Then pgbench inserts one row a transaction into a table of the same shape
# (record number, mark, the four fields, a key with its index), with one
# client and with four, on the same server with the same commit setting: the
# ceiling of an append, one round trip each. The last lines give each shared
# append's rate as a share of that ceiling.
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
"$BUILD/bench/db/store_bench" --benchmark_out="$DIR/store.json" --benchmark_out_format=json "${@:2}"

COMMIT=off
[ "${KALVENTO_DURABLE:-0}" = 1 ] && COMMIT=on
PSQL=("${AS[@]}" "$BIN/psql" -q -h "$DIR" -U kalvento -d postgres -v ON_ERROR_STOP=1)
"${PSQL[@]}" -c "CREATE TABLE pgb (recno integer PRIMARY KEY, deleted boolean NOT NULL
  DEFAULT false, name text, city text, amount numeric(12,2), qty numeric(8,0), k bytea);
  CREATE INDEX ON pgb (k, recno); CREATE SEQUENCE pgb_n;"
cat > "$DIR/insert.sql" <<'SQL'
INSERT INTO pgb VALUES (nextval('pgb_n'), false, 'KQWERTZUIO-0001234', 'Musterstadt', 1542.50, 234, '\x4b51574552545a55494f2d30303031323334'::bytea);
SQL
chmod 644 "$DIR/insert.sql"
ceiling() {
  PGOPTIONS="-c synchronous_commit=$COMMIT" "${AS[@]}" "$BIN/pgbench" -n -M prepared -T 5 \
    -c "$1" -j "$1" -f "$DIR/insert.sql" -h "$DIR" -U kalvento postgres 2>/dev/null |
    sed -n 's/^tps = \([0-9.]*\).*/\1/p'
}
ONE=$(ceiling 1)
FOUR=$(ceiling 4)
python3 - "$DIR/store.json" "$ONE" "$FOUR" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
for name, label, tps in (("BM_AppendWithOrder/store:1/iterations:1/real_time", "one process", sys.argv[2]),
                         ("BM_AppendFourProcesses/store:1/iterations:1/real_time", "four processes", sys.argv[3])):
    clients = "1 client" if label == "one process" else "4 clients"
    if not tps:
        print(f"pgbench one-row insert, {clients}: no result")
        continue
    line = f"pgbench one-row insert, {clients}: {float(tps):.0f}/s"
    if name in runs and "items_per_second" in runs[name]:
        rate = runs[name]["items_per_second"]
        line += f"; database append, {label}: {rate:.0f}/s = {rate / float(tps):.2f} of it"
    print(line)
PY
