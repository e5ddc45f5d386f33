"""A small SMTP server that misbehaves on purpose, for the mail client's tests.

Listens on a free loopback port, prints "READY <port>" on standard output and
serves one connection after another until it is terminated. It speaks just
enough SMTP for the client (EHLO, STARTTLS with the given certificate, AUTH
PLAIN or LOGIN with any password, MAIL, RCPT, DATA, QUIT) and takes every mail;
the scenario makes it go wrong at one place:
  plain           nothing goes wrong
  bare-250        the EHLO reply ends with a line "250" without text
  endless-ehlo    the EHLO reply goes on without end
  starttls-454    STARTTLS is answered "454 4.7.0 TLS not available now"
  long-line       after MAIL, 3,000 octets without a line end, then silence
  endless-reply   after MAIL, "250-" lines without end
  trickle         after MAIL, "250-" lines one octet every 20 ms
  control-text    MAIL is refused with a text holding ESC, BEL and a C1 control
With --log, every command line the client sends (up to DATA's content, which
is left out) is appended to the file, one per line; AUTH lines are cut after
the mechanism.
"""
import argparse
import socket
import ssl
import sys
import threading
import time


class Session:
    def __init__(self, sock, args):
        self.sock = sock
        self.args = args
        self.buffer = b''

    def send(self, data):
        self.sock.sendall(data)

    def line(self):
        while b'\n' not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b'\n', 1)
        return line.rstrip(b'\r')

    def log(self, line):
        if not self.args.log:
            return
        text = line.decode('latin-1')
        if text.upper().startswith('AUTH'):
            text = ' '.join(text.split(' ')[:2])
        with open(self.args.log, 'a') as out:
            out.write(text + '\n')

    def drain(self):
        """Reads until the client goes."""
        try:
            while self.sock.recv(65536):
                pass
        except OSError:
            pass

    def ehlo(self):
        if self.args.scenario == 'endless-ehlo':
            while True:
                self.send(b'250-SIZE 1000\r\n' * 4096)
        lines = [b'250-localhost']
        if not isinstance(self.sock, ssl.SSLSocket):
            lines.append(b'250-STARTTLS')
        lines.append(b'250-AUTH PLAIN LOGIN')
        if self.args.scenario == 'bare-250':
            lines.append(b'250')
        else:
            lines[-1] = lines[-1].replace(b'250-', b'250 ', 1)
        self.send(b'\r\n'.join(lines) + b'\r\n')

    def mail(self):
        scenario = self.args.scenario
        if scenario == 'long-line':
            self.send(b'250 ' + b'x' * 3000)
            self.drain()
            return False
        if scenario == 'endless-reply':
            try:
                while True:
                    self.send(b'250-ok\r\n' * 4096)
            except OSError:
                return False
        if scenario == 'trickle':
            try:
                while True:
                    for byte in b'250-ok\r\n':
                        self.send(bytes([byte]))
                        time.sleep(0.02)
            except OSError:
                return False
        if scenario == 'control-text':
            self.send(b'550 5.7.1 \x1b[2J\x1b]0;pwned\x07 abgelehnt \xc2\x9b31m\r\n')
            return True
        self.send(b'250 2.1.0 OK\r\n')
        return True

    def data(self):
        self.send(b'354 go ahead\r\n')
        while True:
            line = self.line()
            if line is None:
                return False
            if line == b'.':
                break
        self.send(b'250 2.0.0 queued\r\n')
        return True

    def run(self):
        self.send(b'220 localhost ESMTP\r\n')
        while True:
            line = self.line()
            if line is None:
                return
            self.log(line)
            verb = line.split(b' ')[0].upper()
            if verb in (b'EHLO', b'HELO'):
                self.ehlo()
            elif verb == b'STARTTLS':
                if self.args.scenario == 'starttls-454':
                    self.send(b'454 4.7.0 TLS not available now\r\n')
                    continue
                self.send(b'220 2.0.0 ready\r\n')
                context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                context.load_cert_chain(self.args.cert, self.args.key)
                self.sock = context.wrap_socket(self.sock, server_side=True)
                self.buffer = b''
            elif verb == b'AUTH':
                parts = line.split(b' ')
                if parts[1].upper() == b'LOGIN':
                    for prompt in (b'334 VXNlcm5hbWU6\r\n', b'334 UGFzc3dvcmQ6\r\n'):
                        if len(parts) > 2 and prompt.startswith(b'334 VXN'):
                            continue
                        self.send(prompt)
                        if self.line() is None:
                            return
                elif len(parts) < 3:
                    self.send(b'334 \r\n')
                    if self.line() is None:
                        return
                self.send(b'235 2.7.0 accepted\r\n')
            elif verb == b'MAIL':
                if not self.mail():
                    return
            elif verb == b'RCPT':
                self.send(b'250 2.1.5 OK\r\n')
            elif verb == b'DATA':
                if not self.data():
                    return
            elif verb == b'QUIT':
                self.send(b'221 2.0.0 bye\r\n')
                return
            else:
                self.send(b'250 OK\r\n')


def serve(connection, args):
    try:
        Session(connection, args).run()
    except (OSError, ssl.SSLError):
        pass
    finally:
        connection.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--scenario', default='plain')
    parser.add_argument('--cert', required=True)
    parser.add_argument('--key', required=True)
    parser.add_argument('--log')
    args = parser.parse_args()
    listener = socket.socket()
    listener.bind(('127.0.0.1', 0))
    listener.listen(8)
    print('READY %d' % listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection, args), daemon=True).start()


if __name__ == '__main__':
    try:
        main()
    except KeyboardInterrupt:
        pass
    sys.exit(0)
