#!/usr/bin/env bash
# Fails when an include crosses the project's layers the wrong way:
# runtime/ never includes a subsystem, runtime/db and runtime/ui never include
# each other, and report/ knows nothing of tables or windows.
set -uo pipefail
cd "$(dirname "$0")/.."

status=0
forbid() {  # forbid FOLDER PATTERN WHY
  local hits
  hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($2)/" "$1" \
           --include='*.h' --include='*.cc' --include='*.cpp' 2>/dev/null)
  if [ -n "$hits" ]; then
    echo "layering: $3" >&2
    echo "$hits" >&2
    status=1
  fi
}

forbid runtime 'report|tables|mail|shortcuts|dialogs|tools|apps' "runtime/ includes a subsystem"
forbid runtime/db 'runtime/ui' "runtime/db includes runtime/ui"
forbid runtime/ui 'runtime/db' "runtime/ui includes runtime/db"
forbid report 'runtime/db|runtime/ui' "report/ includes the table engine or the window layer"
[ "$status" -eq 0 ] && echo "layering: ok"
exit "$status"
