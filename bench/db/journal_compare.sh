#!/usr/bin/env bash
# Shared appends with one index beside SQLite, in one run:
#   bench/db/journal_compare.sh [BUILD_DIR]     (default: build; needs db_bench built)
# The engine: db_bench's shared append (DbAppend, seven FieldPuts, DbUnlock on
# a table of 100-byte records with one NTX on a C(20) key), with and without
# KALVENTO_DURABLE=1, and once under strace -c for the system calls and
# flushes it makes per append. The peer: Debian's python3 sqlite3 module, a
# table of the same columns with one index, one INSERT per transaction, in WAL
# mode with synchronous=NORMAL and synchronous=FULL.
# APPENDS (default 20000) and DURABLE_APPENDS (default 500) set the counts.
set -euo pipefail
BUILD=${1:-build}
APPENDS=${APPENDS:-20000}
DURABLE_APPENDS=${DURABLE_APPENDS:-500}
DIR=$(mktemp -d /tmp/kalvento-journal-bench-XXXXXX)
trap 'rm -rf "$DIR"' EXIT
PY=/usr/bin/python3

engine() {  # engine APPENDS [env...]: appends per second
  local n=$1
  shift
  env "$@" KALVENTO_BENCH_DIR="$DIR/engine" KALVENTO_BENCH_RECORDS=$((n * 5)) \
    "$BUILD/bench/db/db_bench" --benchmark_filter='BM_AppendSharedWithLocks' \
    --benchmark_format=json 2> /dev/null |
    "$PY" -c 'import json,sys; print("%.0f" % json.load(sys.stdin)["benchmarks"][0]["items_per_second"])'
}

sqlite() {  # sqlite APPENDS SYNCHRONOUS: inserts per second
  "$PY" - "$DIR/sqlite-$2.db" "$1" "$2" <<'PYEOF'
import sqlite3, sys, time, datetime
path, n, sync = sys.argv[1], int(sys.argv[2]), sys.argv[3]
db = sqlite3.connect(path, isolation_level=None)
db.execute('PRAGMA journal_mode=WAL')
db.execute('PRAGMA synchronous=' + sync)
db.execute('CREATE TABLE t (name TEXT, city TEXT, amount REAL, qty INTEGER, born TEXT,'
           ' active INTEGER, note TEXT)')
db.execute('CREATE INDEX t_name ON t (name)')
start = time.perf_counter()
for i in range(n):
    h = ((i + 1) * 0x9E3779B97F4A7C15) % (1 << 64)
    key = ''.join(chr(65 + (h >> (6 * k)) % 26) for k in range(10)) + '-%07d' % i
    db.execute('BEGIN')
    db.execute('INSERT INTO t VALUES (?,?,?,?,?,?,?)',
               (key, 'Musterstadt', (i % 100000) * 1.25, i % 1000,
                datetime.date(1950 + i % 60, 1 + i % 12, 1 + i % 28).isoformat(), i % 2 == 0,
                'Bemerkung'))
    db.execute('COMMIT')
print('%.0f' % (n / (time.perf_counter() - start)))
PYEOF
}

calls() {  # calls APPENDS [env...]: system calls and flushes per append, from strace -c
  local n=$1
  shift
  env "$@" KALVENTO_BENCH_DIR="$DIR/traced" KALVENTO_BENCH_RECORDS=$((n * 5)) \
    strace -f -c -o "$DIR/strace.txt" \
    "$BUILD/bench/db/db_bench" --benchmark_filter='BM_AppendSharedWithLocks' > /dev/null 2>&1
  "$PY" - "$DIR/strace.txt" "$n" <<'PYEOF'
import sys
n = int(sys.argv[2])
calls, syncs, by = 0, 0, {}
for line in open(sys.argv[1]):
    f = line.split()
    if len(f) >= 5 and f[0][0].isdigit() and f[-1] not in ('total',):
        count = int(f[3])
        calls += count
        by[f[-1]] = count
        if f[-1] in ('fdatasync', 'fsync', 'msync', 'sync_file_range'):
            syncs += count
top = ', '.join('%s %.1f' % (k, v / n) for k, v in sorted(by.items(), key=lambda kv: -kv[1])[:6])
print('%.1f %.2f %s' % (calls / n, syncs / n, top))
PYEOF
}

echo "== $APPENDS shared appends with one index, one per transaction =="
e_normal=$(engine "$APPENDS")
s_normal=$(sqlite "$APPENDS" NORMAL)
echo "engine:                          $e_normal appends/s"
echo "sqlite WAL synchronous=NORMAL:   $s_normal inserts/s"
echo "== $DURABLE_APPENDS durable appends =="
e_durable=$(engine "$DURABLE_APPENDS" KALVENTO_DURABLE=1)
s_full=$(sqlite "$DURABLE_APPENDS" FULL)
echo "engine KALVENTO_DURABLE=1:       $e_durable appends/s"
echo "sqlite WAL synchronous=FULL:     $s_full inserts/s"
echo "== system calls per append (strace -c, whole run incl. set-up) =="
read -r c_all s_all top < <(calls "$APPENDS")
echo "engine:            $c_all calls, $s_all flushes ($top)"
read -r c_dur s_dur top_dur < <(calls "$DURABLE_APPENDS" KALVENTO_DURABLE=1)
echo "engine durable:    $c_dur calls, $s_dur flushes per append ($top_dur)"
echo "== figures =="
"$PY" - "$e_normal" "$s_normal" "$e_durable" "$s_full" "$c_all" "$s_dur" <<'PYEOF'
import sys
en, sn, ed, sf, calls, flushes = map(float, sys.argv[1:7])
def line(what, value, target, ok):
    print('%-44s %-22s target %-22s %s' % (what, value, target, 'met' if ok else 'MISSED'))
line('shared append / sqlite NORMAL', '%.2f' % (en / sn), '>= 2', en / sn >= 2)
line('system calls per shared append', '%.1f' % calls, '<= 20', calls <= 20)
line('durable append / sqlite FULL', '%.2f' % (ed / sf), '>= 1', ed / sf >= 1)
line('flushes per durable operation (2 a append)', '%.1f' % (flushes / 2), '<= 2', flushes / 2 <= 2)
PYEOF
