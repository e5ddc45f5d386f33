#!/usr/bin/python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/.

    /usr/bin/python3 fuzz/make_corpus.py [KALVENTO_DBF]

Tables and memo files come from python's dbf module, indexes and the engine's
own tables from kalvento-dbf (the built tool, when its path is given), damaged
files from both. Mail inputs are written out here. The output is
deterministic, so that a rerun changes nothing that was not meant to change;
inputs the fuzzers found and were asked to keep (scripts/fuzz.sh --keep) and
regression inputs (names starting with "crash-" or "regression-") are left
alone.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

import dbf

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')
NAMES = ['Meier', 'Schmidt', 'Müller', 'Weiß', 'Becker', 'Hoffmann', 'Schäfer', 'Koch',
         'Bauer', 'Richter', 'Klein', 'Wolf', 'Schröder', 'Neumann', 'Schwarz', 'Zimmermann']


def put(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode('utf-8')
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def python_tables(work):
    """A table with memos from the dbf module (dBASE III)."""
    made = {}
    for kind in ('db3',):
        path = os.path.join(work, 'py' + kind)
        table = dbf.Table(path, 'NAME C(12); NR N(6,0); BETRAG N(10,2); SEIT D; AKTIV L; NOTIZ M',
                          dbf_type=kind, codepage='cp1252')
        table.open(dbf.READ_WRITE)
        for i in range(12):
            notiz = ('Notiz %d ' % i) * (i * 9) if i % 3 else ''
            table.append((NAMES[i % len(NAMES)], 1000 + i, i * 12.5 - 30, dbf.Date(2020 + i % 5, 1 + i % 12, 1 + i),
                          i % 2 == 0, notiz))
        dbf.delete(table[3])
        table.close()
        made[kind] = (read(path + '.dbf'), read(path + '.dbt'))
    return made


def length_prefixed_memos(block_size=512):
    """A memo file of the length-prefixed layout, made by hand: block 0 holds
    the next free block and (bytes 20-21) the block size; each memo is FF FF
    08 00, its length with these 8 bytes, then the text."""
    blocks = [b'']
    for i, text in enumerate([b'Erste Notiz', b'x' * 700, 'Grüße'.encode('cp1252'), b'', b'\x1a\x1a inside']):
        memo = b'\xff\xff\x08\x00' + struct.pack('<I', len(text) + 8) + text
        memo += b'\0' * (-len(memo) % block_size)
        blocks.append(memo)
    body = b''.join(blocks[1:])
    header = bytearray(block_size)
    struct.pack_into('<I', header, 0, 1 + len(body) // block_size)
    struct.pack_into('<H', header, 20, block_size)
    return bytes(header) + body


def engine_files(tool, work):
    """A table, its memos and indexes made by the engine itself."""
    if not tool:
        return {}
    table = os.path.join(work, 'ADRESSEN.DBF')
    run = lambda *args: subprocess.run([tool] + list(args), check=True, capture_output=True, cwd=work)
    run('create', table, 'NR:N:6', 'NAME:C:20', 'ORT:C:15', 'SEIT:D:8', 'AKTIV:L:1', 'NOTIZ:M:10')
    rng = random.Random(7)
    for i in range(240):
        run('append', table, 'NR=%d' % (100000 + rng.randrange(900000)),
            'NAME=' + NAMES[i % len(NAMES)] + ' ' + str(i), 'ORT=' + rng.choice(['Berlin', 'Köln', 'Ulm']),
            'SEIT=%04d%02d%02d' % (2000 + i % 25, 1 + i % 12, 1 + i % 28), 'AKTIV=' + 'TF'[i % 2],
            'NOTIZ=' + ('Anruf am %d. ' % i) * (i % 4))
    files = {'table': read(table), 'memo': read(os.path.join(work, 'ADRESSEN.DBT'))}
    for name, expr, unique in [('ADRNR', 'NR', True), ('ADRNAME', 'Upper(NAME)', False),
                               ('ADRORT', 'ORT + DTOS(SEIT)', False), ('ADRSEIT', 'SEIT', False),
                               ('ADRAKT', 'AKTIV', False)]:
        ntx = os.path.join(work, name + '.NTX')
        run('index', table, ntx, expr, *(['--unique'] if unique else []))
        files[name] = read(ntx)
    # A small table of few records: an index of one page.
    small = os.path.join(work, 'KLEIN.DBF')
    run('create', small, 'KURZ:C:4')
    for i in range(5):
        run('append', small, 'KURZ=K%d' % i)
    run('index', small, os.path.join(work, 'KLEIN.NTX'), 'KURZ')
    files['small-table'] = read(small)
    files['KLEIN'] = read(os.path.join(work, 'KLEIN.NTX'))
    return files


def damaged_tables(good):
    """Copies of a table with the faults a file from outside may have."""
    out = {}
    header_length = struct.unpack_from('<H', good, 8)[0]
    out['cut-in-header'] = good[:40]
    out['cut-in-records'] = good[:header_length + 20]
    b = bytearray(good); struct.pack_into('<I', b, 4, 0x7FFFFFFF); out['count-too-large'] = bytes(b)
    b = bytearray(good); struct.pack_into('<H', b, 8, 33); out['header-length-short'] = bytes(b)
    b = bytearray(good); struct.pack_into('<H', b, 8, 0xFFFF); out['header-length-huge'] = bytes(b)
    b = bytearray(good); struct.pack_into('<H', b, 10, 1); out['record-length-wrong'] = bytes(b)
    b = bytearray(good); b[32 + 16] = 0; out['field-length-zero'] = bytes(b)
    b = bytearray(good); b[32 + 11] = ord('X'); out['field-type-unknown'] = bytes(b)
    b = bytearray(good); b[header_length - 1] = 0x20; out['no-terminator'] = bytes(b)
    b = bytearray(good)
    for i in range(header_length + 1, len(b), 7):
        b[i] = 0xFF
    out['garbage-values'] = bytes(b)
    return out


def damaged_indexes(good):
    out = {'cut-in-header': good[:100], 'cut-in-page': good[:1024 + 300]}
    b = bytearray(good); struct.pack_into('<I', b, 4, len(good) + 4096); out['root-past-end'] = bytes(b)
    b = bytearray(good); struct.pack_into('<H', b, 14, 0); out['key-size-zero'] = bytes(b)
    b = bytearray(good); struct.pack_into('<H', b, 14, 400); out['key-size-huge'] = bytes(b)
    b = bytearray(good); struct.pack_into('<H', b, 12, 9); out['item-size-wrong'] = bytes(b)
    b = bytearray(good); struct.pack_into('<H', b, 18, 200); out['max-items-wrong'] = bytes(b)
    b = bytearray(good)
    if len(b) > 2048:
        struct.pack_into('<H', b, 1024, 500)  # a page claiming more items than fit
        struct.pack_into('<I', b, 1024 + 2 + 2 * 60 + 2, 1024)  # a child pointing at itself
    out['page-damaged'] = bytes(b)
    return out


def table_corpora(tool, work):
    py = python_tables(work)
    eng = engine_files(tool, work)
    for kind, (table, memo) in py.items():
        for target in ('dbf_header_fuzz', 'dbf_table_fuzz'):
            put(target, 'python-%s.dbf' % kind, table)
        put('dbt_memo_fuzz', 'python-%s.dbt' % kind, b'\x00' + memo)
    put('dbt_memo_fuzz', 'length-prefixed.dbt', b'\x01' + length_prefixed_memos())
    put('dbt_memo_fuzz', 'length-prefixed-1024.dbt', b'\x01' + length_prefixed_memos(1024))
    if eng:
        for target in ('dbf_header_fuzz', 'dbf_table_fuzz'):
            put(target, 'engine-adressen.dbf', eng['table'])
            put(target, 'engine-klein.dbf', eng['small-table'])
        put('dbt_memo_fuzz', 'engine-adressen.dbt', b'\x00' + eng['memo'])
        put('dbt_memo_fuzz', 'engine-adressen-as-length-prefixed.dbt', b'\x01' + eng['memo'])
        for name in ('ADRNR', 'ADRNAME', 'ADRORT', 'ADRSEIT', 'ADRAKT', 'KLEIN'):
            put('ntx_file_fuzz', 'engine-%s.ntx' % name.lower(), eng[name])
        for fault, data in damaged_indexes(eng['ADRNAME']).items():
            put('ntx_file_fuzz', 'damaged-%s.ntx' % fault, data)
    for fault, data in damaged_tables(py['db3'][0]).items():
        for target in ('dbf_header_fuzz', 'dbf_table_fuzz'):
            put(target, 'damaged-%s.dbf' % fault, data)
    memo = py['db3'][1]
    put('dbt_memo_fuzz', 'damaged-cut.dbt', b'\x00' + memo[:700])
    put('dbt_memo_fuzz', 'damaged-no-end-mark.dbt', b'\x00' + memo.replace(b'\x1a', b' '))
    put('dbt_memo_fuzz', 'damaged-counter-zero.dbt', b'\x00' + b'\x00' * 4 + memo[4:])
    lp = bytearray(length_prefixed_memos()); struct.pack_into('<H', lp, 20, 1000)
    put('dbt_memo_fuzz', 'damaged-block-size.dbt', b'\x01' + bytes(lp))
    lp = bytearray(length_prefixed_memos()); struct.pack_into('<I', lp, 512 + 4, 0xFFFFFFF0)
    put('dbt_memo_fuzz', 'damaged-length-huge.dbt', b'\x01' + bytes(lp))
    lp = bytearray(length_prefixed_memos()); struct.pack_into('<I', lp, 1024 + 4, 3)
    put('dbt_memo_fuzz', 'damaged-length-short.dbt', b'\x01' + bytes(lp))


def expression_corpus():
    exprs = ['NAME', 'Upper(NAME) + Str(BETRAG, 10, 2)', 'DTOS(SEIT) + NAME', 'IIF(AKTIV, 1, 2)',
             "SubStr(NAME, 2, 3) == 'eie'", 'BETRAG * 2 - 1 > 0 .AND. !DELETED()',
             "{^2024-02-29} + 1", '0d20240229 - SEIT', "Left(Trim(NAME) + ', ' + 'x', 5)",
             'RecNo() % 3', '2 ** 3 ** 2', "[x\"y] $ 'ax\"yb'", 'Val(Str(-1.5)) < 0',
             'Empty(NOTIZ) .OR. Len(NOTIZ) > 3', "Transform(BETRAG, '999.99')", '((((1))))',
             'Upper(', "'unclosed", '1 +* 2', 'FIELD->NAME', 'Stuff(NAME, 1, 0, "")']
    for i, e in enumerate(exprs):
        put('expr_parse_fuzz', 'expr-%02d' % i, e)


def ntx_ops_corpus():
    rng = random.Random(11)
    for i in range(6):
        program = bytes([i % 5]) + bytes(rng.randrange(256) for _ in range(60 + 120 * i))
        put('ntx_ops_fuzz', 'program-%d' % i, program)


def mail_corpora():
    jobs = {
        'recipient-only': '100001_0001.ausg\nempfaenger@example.org',
        'full': '100001_0002.ausg\nempfaenger@example.org|||Ihr Formular|||Guten Tag,\r\n\r\nanbei das Formular.'
                '|||C:\\LUMO\\DATEN\\rechnung.txt',
        'windows-1252': '100002_0001.ausg\nm\xfcller@example.org|||Gr\xfc\xdfe|||\x80 100|||'.encode('latin-1'),
        'extra-fields': 'ABC123_9.ausg\na@example.org|||b|||c|||d|||e|||f',
        'no-order-number': '12_x.ausg\na@example.org',
        'upper-case-extension': '100001_0001.AUSG\na@example.org',
        'empty-recipient': '100001_0001.ausg\n|||Betreff',
        'empty': '100001_0001.ausg\n',
        'extension-twice': '100001.ausg_0001.ausg\na@example.org',
        'backslash': '100001\\_0001.ausg\na@example.org',
        'long-name': '100001_' + 'x' * 250 + '.ausg\na@example.org',
        'blanks': '100001_0001.ausg\n  a@example.org  |||  |||  |||  ',
    }
    for name, text in jobs.items():
        put('mail_job_file_fuzz', name, text)
    settings = {
        'crlf': 'smtp.example.org\r\nbenutzer\r\npasswort\r\n587\r\nabsender@example.org\r\nantwort@example.org\r\n',
        'lf-bom': '\ufeffsmtp.example.org\nanna@example.org\np@ss:wort\n465\nanna@example.org\n\n',
        'cr-only': 'mail\rbenutzer\rpw\r25\ra@b.c\rd@e.f',
        'short': 'smtp.example.org\r\nbenutzer\r\n',
        'long-line': 'smtp.example.org\r\n' + 'u' * 81 + '\r\npw\r\n587\r\na@b.c\r\nd@e.f\r\n',
        'trailing-blanks': 'smtp.example.org   \r\n  benutzer  \r\npw  \r\n 587\r\na@b.c\r\nd@e.f\r\nmehr\r\n',
        'bad-port': 'smtp.example.org\r\nu\r\npw\r\n70000\r\na@b.c\r\nd@e.f\r\n',
        'colon-in-user': 'smtp.example.org\r\nu:v\r\npw\r\n587\r\na@b.c\r\nd@e.f\r\n',
    }
    for name, text in settings.items():
        put('mail_settings_fuzz', name, text)
    results = {
        'accepted': '{\r\n  "status": "accepted",\r\n  "stage": "",\r\n  "reply": {"code": 250, "text": "2.0.0 queued"},\r\n'
                    '  "message_id": "<1.2@example.org>"\r\n}\r\n',
        'failure': '{\r\n  "status": "failure",\r\n  "stage": "recipient",\r\n  "reply": {"code": 550, "text": "no such user"}\r\n}\r\n',
        'neither': '{"status":"accepted"}',
        'escaped': '{\r\n  "status": "failure",\r\n  "reply": "\\"status\\": \\"accepted\\""\r\n}\r\n',
        'outcome-pieces': b'\x01\x05\x00' + b'2.0.0 "status": "failure"\x00Die Mail ist angenommen.\x002.0.0\x00<a@b>\x00x@example.org\x00y@example.org',
        'outcome-failure-pieces': b'\x00\x9e\x00' + b'no\r\nsuch "user"\x00\x81ber\x00\x005.1.1\x00<\\>',
    }
    for name, text in results.items():
        put('mail_result_fuzz', name, text)


def cmail_corpora():
    base = ['-host:anna:geheim@mail.example.org:587', '-starttls', '-to:Anna Schmidt <anna@example.org>',
            '-from:buero@example.org', '-reply-to:', '-subject:Ihr Formular', '-body:Guten Tag',
            '-a:C:\\LUMO\\DATEN\\x.pdf', '-dsn:SFD', '-mdn', '-results:C:\\LUMO\\x.result']
    args = {
        'complete': base,
        'split-values': ['-host:anna:geh', 'eim', 'wort@mail.example.org:587'] + base[1:5] +
                        ['-subject:Ihr', 'Formular', 'vom', 'Montag'] + base[6:],
        'password-with-at': ['-host:anna@example.org:p@ss:w@mail.example.org:465'] + base[1:],
        'twice': base + ['-host:x:y@z:1', '-results:zwei'],
        'missing': base[:3],
        'unknown-first': ['hallo'] + base,
        'ipv6': ['-host:u:p@[::1]:25'] + base[1:],
        'bad-dsn': base[:8] + ['-dsn:SSX'] + base[9:],
    }
    for name, parts in args.items():
        put('cmail_arguments_fuzz', name, '\0'.join(parts))
    addresses = {
        'bare': 'anna@example.org',
        'named': 'Anna Schmidt <anna@example.org>',
        'list': 'a@example.org, "Schmidt, Anna" <anna@example.org>; b@example.org',
        'umlaut': 'Jürgen Weiß <juergen@example.org>',
        'windows-1252': 'J\xfcrgen <j@example.org>'.encode('latin-1'),
        'long-name': '"' + 'Name ' * 120 + '" <n@example.org>',
        'bad': 'anna@@example.org',
        'local-too-long': 'x' * 65 + '@example.org',
        'quotes-in-name': '"Anna \\"A\\" Schmidt" <a@b.c>',
        'empty-entries': ' , ; ',
    }
    for name, text in addresses.items():
        put('cmail_address_fuzz', name, text)
    texts = ['Ihr Formular', 'Grüße aus Köln – mit € und 日本', 'line one\r\nline two\nthree\rfour',
             'a' * 200, ('word ' * 40).strip(), '=?UTF-8?B?abc?=', 'trailing blank \r\nx\t\r\n',
             '\x00\x01\x7f\xff binary', 'x' * 80 + ' ' + 'y' * 10, 'a+b=c d']
    for i, text in enumerate(texts):
        data = text.encode('utf-8') if not text.startswith('\x00') else text.encode('latin-1')
        for which in range(6):
            put('cmail_encoding_fuzz', 'text%d-encoder%d' % (i, which), bytes([which + 6 * (i % 5)]) + data)
    crlf = b'\r\n'
    hello = b'220 mail.example.org ESMTP' + crlf
    ehlo = b'250-mail.example.org' + crlf + b'250-STARTTLS' + crlf + b'250-AUTH PLAIN LOGIN' + crlf + \
           b'250-DSN' + crlf + b'250 8BITMIME' + crlf
    tls = b'220 2.0.0 ready' + crlf
    auth = b'235 2.7.0 accepted' + crlf
    mail = [b'250 2.1.0 OK' + crlf, b'250 2.1.5 OK' + crlf, b'354 go ahead' + crlf,
            b'250 2.0.0 queued as 4711' + crlf, b'221 2.0.0 bye' + crlf]
    sessions = {
        'accepted': [hello, ehlo, tls, ehlo, auth] + mail,
        'bare-250': [hello, b'250-x' + crlf + b'250' + crlf, tls, b'250 x' + crlf, auth] + mail,
        'refused-recipient': [hello, ehlo, tls, ehlo, auth, mail[0], b'550-5.1.1 no such user' + crlf +
                              b'550 5.1.1 really not' + crlf],
        'login-denied': [hello, ehlo, tls, ehlo, b'535 5.7.8 bad credentials' + crlf],
        'lf-only': [l.replace(crlf, b'\n') for l in [hello, ehlo, tls, ehlo, auth] + mail],
        'long-line': [hello, ehlo, tls, ehlo, auth, b'250 ' + b'x' * 2100 + crlf],
        'garbage': [hello, ehlo, tls, ehlo, auth, b'hello there' + crlf],
        'endless': [hello, ehlo, tls, ehlo, auth, b'250-ok' + crlf * 1 + b'250-ok\r\n' * 9000],
    }
    for name, parts in sessions.items():
        put('cmail_smtp_replies_fuzz', name, b'\x03' + b'\0'.join(parts))
    # The first byte sets the piece size: one octet at a time, and 16.
    pipelined = [hello, ehlo, tls, ehlo, auth, b''.join(mail)]
    put('cmail_smtp_replies_fuzz', 'pipelined-pieces-of-1', b'\x00' + b'\0'.join(pipelined))
    put('cmail_smtp_replies_fuzz', 'pipelined-pieces-of-16', b'\x0f' + b'\0'.join(pipelined))
    # A line cut by a piece's end, then a short one whole in the next piece.
    cut = [hello, ehlo, tls, ehlo, auth, b'250-' + b'x' * 18 + crlf + b'250 ok' + crlf]
    put('cmail_smtp_replies_fuzz', 'short-after-cut-line', b'\x0f' + b'\0'.join(cut))


def main():
    tool = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ''
    work = tempfile.mkdtemp(prefix='kalvento-corpus-')
    try:
        table_corpora(tool, work)
        expression_corpus()
        ntx_ops_corpus()
        mail_corpora()
        cmail_corpora()
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
