#!/usr/bin/env bash
# Sets up a drive folder for kalvento-mail:
#
#   bash scripts/mail-data-dir.sh DRIVE_FOLDER [CLIENT]
#
# DRIVE_FOLDER stands for the drive C: (run kalvento-mail with
# KALVENTO_DRIVE_C=DRIVE_FOLDER). It gets
#   LUMO/MWSTDAT.dbf            the table naming the data directory C:\LUMO\DATEN\
#   LUMO/DATEN/CMail/           Verbindung.dat (sample connection settings, edit them),
#                               cmail.exe (CLIENT, when given), the outbox Ausgang/ with
#                               three sample jobs, Ausgang/Failure/ and gesendet/
# Tables are made with kalvento-dbf (build it first: bash scripts/setup.sh;
# KALVENTO_DBF names another one). An existing MWSTDAT or data directory is
# left alone. Every argument is checked before anything is created, and a
# step that fails takes back what this run created, so a corrected rerun works.
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "Aufruf: $0 LAUFWERKSORDNER [MAILPROGRAMM]" >&2
  exit 2
fi
drive=$1
client=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)
dbf=${KALVENTO_DBF:-$root/build/apps/kalvento-dbf/kalvento-dbf}
if [ ! -x "$dbf" ]; then
  echo "kalvento-dbf fehlt ($dbf): erst bauen (bash scripts/setup.sh)" >&2
  exit 1
fi
if [ -n "$client" ] && { [ ! -f "$client" ] || [ ! -x "$client" ]; }; then
  echo "Das Mail-Programm $client ist keine ausführbare Datei; nichts angelegt" >&2
  exit 1
fi

data=$drive/LUMO/DATEN
if [ -e "$drive/LUMO/MWSTDAT.dbf" ] || [ -e "$data/CMail" ]; then
  echo "$drive enthält schon LUMO/MWSTDAT.dbf oder LUMO/DATEN/CMail; nichts geändert" >&2
  exit 1
fi
# Neither exists (checked above): on failure both go again.
undo() {
  rm -rf -- "$data/CMail"
  rm -f -- "$drive/LUMO/MWSTDAT.dbf"
  echo "Abgebrochen; nichts angelegt" >&2
}
trap undo ERR
mkdir -p "$data/CMail/Ausgang/Failure" "$data/CMail/gesendet"

"$dbf" create "$drive/LUMO/MWSTDAT.dbf" DATVER:C:60
"$dbf" append "$drive/LUMO/MWSTDAT.dbf" 'DATVER=C:\LUMO\DATEN\'

# Six lines: server, user, password, port, sender, reply address. It holds the
# password: for its owner only, from the start.
(umask 077 && printf '%s\r\n' smtp.example.org benutzer passwort 587 absender@example.org \
  antwort@example.org > "$data/CMail/Verbindung.dat")

# Jobs: recipient|||subject|||body|||attachment; the name starts with the
# six-character order number and an underscore.
printf '%s' 'empfaenger@example.org' > "$data/CMail/Ausgang/100001_0001.ausg"
printf '%s' 'empfaenger@example.org|||Ihr Formular|||Guten Tag,

anbei das Formular.' > "$data/CMail/Ausgang/100001_0002.ausg"
printf '%s' 'zweite@example.org|||Rechnung|||Siehe Anhang.|||C:\LUMO\DATEN\rechnung.txt' \
  > "$data/CMail/Ausgang/100002_0001.ausg"
printf 'Rechnung 100002\r\n' > "$data/rechnung.txt"

if [ -n "$client" ]; then
  cp "$client" "$data/CMail/cmail.exe"
  chmod 755 "$data/CMail/cmail.exe"
fi
trap - ERR
echo "Datenverzeichnis: $data (C:\\LUMO\\DATEN\\)"
echo "Start: KALVENTO_DRIVE_C=$drive $root/build/apps/kalvento-mail/kalvento-mail"
