#!/usr/bin/env bash
# Whole-process time to send one mail with a 1 MB attachment to a local SMTP
# server (STARTTLS and a login required, the certificate verified), side by
# side: cmail; the curl tool sending a prepared message of the same size; and
# swaks building its own. Then cmail alone with attachments of 1, 25 and
# 100 MB: CPU time (user + system) and peak resident memory of the process,
# beside the peak of a run that only reads its arguments. Then the start-up
# time of each program.
#   bench/cmail/compare.sh [BUILD_DIR] [RUNS] [SIZE_RUNS]   (defaults: build, 20, 3)
# CMAIL=PATH measures another cmail binary (an older build, say).
# Installs swaks, hyperfine and what the server needs when they are missing
# (Debian, as root). Results are printed and kept as Markdown in BUILD_DIR
# (cmail-send.md, cmail-sizes.md, cmail-startup.md).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-20}
size_runs=${3:-3}
cmail=${CMAIL:-"$PWD/$build/tools/cmail/cmail"}
[ -x "$cmail" ] || { echo "no $cmail; build first" >&2; exit 1; }

missing=()
for p in swaks libnet-ssleay-perl hyperfine python3-aiosmtpd openssl curl; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
  -keyout "$work/key.pem" -out "$work/cert.pem" -subj /CN=localhost \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" 2>/dev/null
# Without --store the server accepts each mail and forgets it.
/usr/bin/python3 tests/tools/cmail/smtp_test_server.py --cert "$work/cert.pem" \
  --key "$work/key.pem" > "$work/server.out" 2> "$work/server.err" &
server=$!
until grep -q '^READY' "$work/server.out" 2>/dev/null; do sleep 0.1; done
port=$(awk '/^READY/ {print $2}' "$work/server.out")

head -c 1048576 /dev/urandom > "$work/Anhang.pdf"
# The prepared message for curl: the same text and attachment, built once.
/usr/bin/python3 - "$work" <<'PY'
import sys, email.message, email.utils
work = sys.argv[1]
m = email.message.EmailMessage()
m['From'] = 'buero@example.org'
m['To'] = 'anna@example.org'
m['Subject'] = 'Formular'
m['Date'] = email.utils.formatdate(localtime=True)
m['Message-ID'] = email.utils.make_msgid()
m.set_content('Formular im Anhang')
m.add_attachment(open(work + '/Anhang.pdf', 'rb').read(), maintype='application',
                 subtype='pdf', filename='Anhang.pdf')
open(work + '/message.eml', 'wb').write(bytes(m).replace(b'\n', b'\r\n'))
PY

export SSL_CERT_FILE="$work/cert.pem"
to=anna@example.org
from=buero@example.org
echo "== one mail with a 1 MB attachment (server on 127.0.0.1:$port), $runs rounds"
# The three programs take turns, so that a change of load on the machine
# falls on all of them alike; medians are less moved by single slow runs.
/usr/bin/python3 - "$runs" "$build/cmail-send.md" <<PY
import os, statistics, subprocess, sys, time
runs, report = int(sys.argv[1]), sys.argv[2]
commands = {
    'cmail': ['$cmail', '-host:mailer:secret@127.0.0.1:$port', '-starttls', '-to:$to',
              '-from:$from', '-reply-to:$from', '-subject:Formular', '-body:Formular',
              '-a:$work/Anhang.pdf', '-dsn:SFD', '-mdn', '-results:$work/r.result'],
    'curl': ['curl', '-sS', '--ssl-reqd', '--cacert', '$work/cert.pem', '-u', 'mailer:secret',
             '--mail-from', '$from', '--mail-rcpt', '$to', '-T', '$work/message.eml',
             'smtp://127.0.0.1:$port'],
    'swaks': ['swaks', '--silent', '2', '--server', '127.0.0.1', '--port', '$port', '--tls',
              '--tls-verify', '--tls-ca-path', '$work/cert.pem', '--auth', 'PLAIN',
              '--auth-user', 'mailer', '--auth-password', 'secret', '--from', '$from',
              '--to', '$to', '--header', 'Subject: Formular', '--body', 'Formular',
              '--attach', '@$work/Anhang.pdf'],
}
times = {name: [] for name in commands}
for round in range(runs + 3):
    for name, command in commands.items():
        # The dispatcher moves each result file away; a new one is written each time.
        if name == 'cmail' and os.path.exists('$work/r.result'):
            os.remove('$work/r.result')
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        if round >= 3:  # the first rounds warm the caches
            times[name].append((time.perf_counter() - start) * 1000)
lines = ['| program | median ms | mean ms | min ms | max ms |', '|---|---|---|---|---|']
for name, values in times.items():
    lines.append('| %s | %.1f | %.1f | %.1f | %.1f |' % (name, statistics.median(values),
                 statistics.mean(values), min(values), max(values)))
median = {name: statistics.median(values) for name, values in times.items()}
lines.append('')
lines.append('cmail / curl  = %.2f (target: at most 1.20)' % (median['cmail'] / median['curl']))
lines.append('cmail / swaks = %.2f (target: below 1.00)' % (median['cmail'] / median['swaks']))
print('\n'.join(lines))
open(report, 'w').write('\n'.join(lines) + '\n')
PY
grep -q '"status": "accepted"' "$work/r.result" || { echo "cmail did not send" >&2; exit 1; }

echo "== cmail by attachment size: CPU time and peak memory, median of $size_runs runs"
for mb in 25 100; do head -c $((mb * 1048576)) /dev/urandom > "$work/Anhang-$mb.pdf"; done
cp "$work/Anhang.pdf" "$work/Anhang-1.pdf"
/usr/bin/python3 - "$size_runs" "$build/cmail-sizes.md" <<PY
import os, statistics, subprocess, sys
runs, report = int(sys.argv[1]), sys.argv[2]

def measure(args):
    """CPU seconds and peak resident MiB of one cmail process, from wait4."""
    if os.path.exists('$work/z.result'):
        os.remove('$work/z.result')
    child = subprocess.Popen(['$cmail'] + args, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024, os.waitstatus_to_exitcode(status)

_, start_rss, _ = measure([])  # reads its arguments, finds them wrong, ends
lines = ['| attachment | CPU s (median) | peak RSS MiB (max) | above start MiB | exit |',
         '|---|---|---|---|---|']
for mb in (1, 25, 100):
    cpu, rss, exits = [], [], set()
    for _ in range(runs):
        seconds, peak, code = measure([
            '-host:mailer:secret@127.0.0.1:$port', '-starttls', '-to:$to', '-from:$from',
            '-reply-to:$from', '-subject:Formular', '-body:Formular',
            '-a:$work/Anhang-%d.pdf' % mb, '-dsn:SFD', '-mdn', '-results:$work/z.result'])
        cpu.append(seconds)
        rss.append(peak)
        exits.add(code)
    lines.append('| %d MB | %.2f | %.1f | %.1f | %s |' % (
        mb, statistics.median(cpu), max(rss), max(rss) - start_rss,
        ','.join(str(e) for e in sorted(exits))))
lines.append('')
lines.append('start (arguments only): %.1f MiB peak RSS' % start_rss)
print('\n'.join(lines))
open(report, 'w').write('\n'.join(lines) + '\n')
PY

echo "== start-up: nothing sent"
closed=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
hyperfine -N -i --warmup 3 --runs "$runs" --export-markdown "$build/cmail-startup.md" \
  -n "cmail, wrong arguments" "$cmail" \
  -n "cmail, nothing listening" "$cmail -host:mailer:secret@127.0.0.1:$closed -starttls -to:$to -from:$from -reply-to:$from -subject:x -body:x -a: -dsn:SFD -mdn -results:$work/s.result" \
  -n "curl --version" "curl --version" \
  -n "swaks --version" "swaks --version"
