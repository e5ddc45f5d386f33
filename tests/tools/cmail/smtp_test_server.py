"""A local SMTP server for the mail client's tests.

Listens on a free loopback port, prints "READY <port>" on standard output and
serves until it is terminated. Every message it accepts is parsed with the
email package and stored in STORE/msg-N/ as separate files, so that a test can
compare what arrived without parsing anything itself:
  envelope-from, mail-options, rcpt (one line per RCPT: address and options),
  raw.eml, subject, from, to, reply-to, date, message-id, mime-version,
  disposition-notification-to, body (the decoded text as UTF-8),
  attachment.bin, attachment-filename, attachment-type, defects.
"defects" lists what the email package found wrong, and what it forgives but
the mail rules forbid: an encoded word that splits a character, a line of
quoted-printable text longer than 76 characters or ending in white space, a
line longer than 998 characters.
"""
import argparse
import asyncio
import base64
import email
import email.policy
import os
import quopri
import re
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

DSN_PARAMETERS = ('RET', 'ENVID', 'NOTIFY', 'ORCPT')


class DsnSMTP(SMTP):
    """An SMTP server that accepts the delivery status notification parameters."""

    def _getparams(self, params):
        result = super()._getparams(params)
        if result is not None:
            for key in DSN_PARAMETERS:
                result.pop(key, None)
        return result


class Handler:
    def __init__(self, store, offer_dsn):
        self.store = store  # None: accept and forget (for timing clients)
        self.offer_dsn = offer_dsn
        self.count = 0

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if self.offer_dsn:
            responses.insert(len(responses) - 1, '250-DSN')
        return responses

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.split('@')[0].lower() == 'nobody':
            return '550 5.1.1 Mailbox unavailable'
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        if not hasattr(envelope, 'rcpt_lines'):
            envelope.rcpt_lines = []
        envelope.rcpt_lines.append(' '.join([address] + rcpt_options))
        return '250 OK'

    async def handle_DATA(self, server, session, envelope):
        if self.store is None:
            return '250 2.0.0 Message accepted'
        self.count += 1
        folder = os.path.join(self.store, 'msg-%d' % self.count)
        os.makedirs(folder + '.part')
        save(folder + '.part', envelope)
        os.rename(folder + '.part', folder)
        return '250 2.0.0 Message accepted'


def write(folder, name, data):
    with open(os.path.join(folder, name), 'wb') as out:
        out.write(data if isinstance(data, bytes) else str(data).encode('utf-8'))


def save(folder, envelope):
    raw = envelope.original_content
    write(folder, 'raw.eml', raw)
    write(folder, 'envelope-from', envelope.mail_from)
    write(folder, 'mail-options', ' '.join(envelope.mail_options))
    write(folder, 'rcpt', '\n'.join(getattr(envelope, 'rcpt_lines', [])))
    message = email.message_from_bytes(raw, policy=email.policy.default)
    for header in ('subject', 'from', 'to', 'reply-to', 'date', 'message-id',
                   'mime-version', 'disposition-notification-to'):
        write(folder, header, message.get(header, ''))
    defects = list(message.defects)
    body = message.get_body(('plain',))
    if body is not None:
        write(folder, 'body', body.get_content())
        defects += body.defects
    for part in message.iter_attachments():
        write(folder, 'attachment.bin', part.get_payload(decode=True))
        write(folder, 'attachment-filename', part.get_filename() or '')
        write(folder, 'attachment-type', part.get_content_type())
        defects += part.defects
    names = [type(d).__name__ for d in defects] + strict_defects(raw, body)
    write(folder, 'defects', '\n'.join(names))


ENCODED_WORD = re.compile(rb'=\?([^?]+)\?([bBqQ])\?([^?]*)\?=')


def strict_defects(raw, text_part):
    """What the email package would forgive but the mail rules forbid."""
    found = []
    head = raw.split(b'\r\n\r\n', 1)[0]
    for charset, kind, data in ENCODED_WORD.findall(head):
        if kind in b'bB':
            decoded = base64.b64decode(data)
        else:
            decoded = quopri.decodestring(data.replace(b'_', b' '), header=True)
        try:
            decoded.decode(charset.decode())
        except UnicodeDecodeError:
            found.append('EncodedWordSplitsCharacter')
    if any(len(line) > 998 for line in raw.split(b'\r\n')):
        found.append('LineLongerThan998')
    if text_part is not None and text_part['content-transfer-encoding'] == 'quoted-printable':
        for line in text_part.get_payload().split('\r\n'):
            if len(line) > 76:
                found.append('QuotedPrintableLineTooLong')
            if line.endswith((' ', '\t')):
                found.append('QuotedPrintableTrailingWhiteSpace')
    return found


def authenticator(user, password):
    def check(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
              and auth_data.password == password.encode())
        return AuthResult(success=ok, handled=False)
    return check


async def serve(args):
    handler = Handler(args.store, args.dsn)
    # No size limit of its own: the client's limit for attachments is what is tested.
    options = dict(hostname='localhost', auth_required=True, data_size_limit=None,
                   authenticator=authenticator(args.user, args.password))
    if args.no_starttls:
        options.update(auth_require_tls=False)
    else:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
        options.update(tls_context=context, require_starttls=True, auth_require_tls=True)
    server_class = DsnSMTP if args.dsn else SMTP
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: server_class(handler, **options),
                                      host='127.0.0.1', port=0)
    print('READY %d' % server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--store', help='folder for the messages; without it they are dropped')
    parser.add_argument('--cert')
    parser.add_argument('--key')
    parser.add_argument('--user', default='mailer')
    parser.add_argument('--password', default='secret')
    parser.add_argument('--dsn', action='store_true', help='offer DSN in the EHLO reply')
    parser.add_argument('--no-starttls', action='store_true')
    args = parser.parse_args()
    try:
        asyncio.run(serve(args))
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
