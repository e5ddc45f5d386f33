#!/usr/bin/env bash
# The data-directory script as a new user meets it: a mistyped client path, a
# step that fails, the rerun after either, and who may read the password.
#   mail_data_dir_test.sh SCRIPT KALVENTO_DBF
set -u
script=$1
dbf=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FEHLER: $*" >&2
  exit 1
}

# A client path that is no program is refused before anything is made.
if KALVENTO_DBF=$dbf bash "$script" "$tmp/c" "$tmp/cmial" 2>"$tmp/err" >/dev/null; then
  fail "a missing client was accepted"
fi
grep -q "Das Mail-Programm $tmp/cmial ist keine ausführbare Datei; nichts angelegt" "$tmp/err" ||
  fail "message: $(cat "$tmp/err")"
[ ! -e "$tmp/c" ] || fail "made: $(find "$tmp/c")"

# The corrected rerun works; the settings with the password are the owner's only.
printf '#!/bin/sh\nexit 0\n' >"$tmp/cmail"
chmod 755 "$tmp/cmail"
KALVENTO_DBF=$dbf bash "$script" "$tmp/c" "$tmp/cmail" >/dev/null 2>"$tmp/err" ||
  fail "rerun: $(cat "$tmp/err")"
data=$tmp/c/LUMO/DATEN/CMail
[ "$(stat -c %a "$data/Verbindung.dat")" = 600 ] ||
  fail "Verbindung.dat has mode $(stat -c %a "$data/Verbindung.dat")"
[ -x "$data/cmail.exe" ] || fail "no cmail.exe"
[ "$(ls "$data/Ausgang" | grep -c '\.ausg$')" = 3 ] || fail "jobs: $(ls "$data/Ausgang")"

# A step that fails takes back what the run made, so the rerun works.
printf '#!/bin/sh\nexit 1\n' >"$tmp/broken-dbf"
chmod 755 "$tmp/broken-dbf"
if KALVENTO_DBF=$tmp/broken-dbf bash "$script" "$tmp/d" >/dev/null 2>&1; then
  fail "a failing table tool was not noticed"
fi
[ ! -e "$tmp/d/LUMO/DATEN/CMail" ] && [ ! -e "$tmp/d/LUMO/MWSTDAT.dbf" ] ||
  fail "left behind: $(find "$tmp/d")"
KALVENTO_DBF=$dbf bash "$script" "$tmp/d" >/dev/null 2>"$tmp/err" ||
  fail "rerun after a failed step: $(cat "$tmp/err")"
echo ok
