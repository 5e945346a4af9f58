#!/usr/bin/python3
"""SMTP server for the mail sender's tests (Debian's python3-aiosmtpd).

Listens on 127.0.0.1 on a port of the system's choosing and reports, one JSON object per line
on stdout, what happens:

  {"ev": "ready", "port": N}
  {"ev": "connect", "conn": K, "tls": bool}          a client connected (tls: from the first byte)
  {"ev": "cmd", "conn": K, "verb": "MAIL", "arg": "FROM:<a@b> SIZE=12", "tls": bool}
  {"ev": "auth", "conn": K, "mech": "PLAIN", "login": "alice", "ok": bool}
  {"ev": "message", "conn": K, "mail_from": "...", "rcpt_tos": [...], "data": "<base64>", "tls": bool}
  {"ev": "close", "conn": K}

"data" holds the exact bytes of the message as received (dot-stuffing undone, final dot line
left out).  The server stops when stdin reaches its end (the test closed it or died) or after
--max-seconds.

Modes: plain (no TLS offered), starttls (STARTTLS offered), tls (TLS from the first byte),
silent (accepts connections and never says a word).
"""

import argparse
import asyncio
import base64
import hmac
import json
import logging
import os
import ssl
import sys
import threading

from aiosmtpd.smtp import MISSING, SMTP, AuthResult, LoginPassword

BUILTIN_MECHANISMS = {"PLAIN", "LOGIN"}
OUR_MECHANISMS = {"CRAM-MD5", "DIGEST-MD5"}
CRAM_CHALLENGE = b"<4711.1700000000@kestrone.test>"


def emit(**event):
    sys.stdout.write(json.dumps(event) + "\n")
    sys.stdout.flush()


class Handler:
    def __init__(self, opts):
        self.opts = opts

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if not self.opts.auth:
            responses = [r for r in responses if not r[4:].startswith("AUTH")]
        return responses

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.opts.refuse:
            return "550 5.1.1 Mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        emit(ev="message", conn=server.conn_id, mail_from=envelope.mail_from,
             rcpt_tos=list(envelope.rcpt_tos),
             data=base64.b64encode(envelope.original_content).decode("ascii"),
             tls=server.is_tls())
        return "250 OK queued"

    # Mechanism methods: "auth_" + name with "-" written as "__".
    async def auth_CRAM__MD5(self, server, args):
        response = await server.challenge_auth(CRAM_CHALLENGE)
        if response is MISSING:
            return AuthResult(success=False, handled=True)
        login, _, digest = response.partition(b" ")
        expected = hmac.new(self.opts.password.encode(), CRAM_CHALLENGE, "md5").hexdigest().encode()
        ok = (login == self.opts.user.encode() and hmac.compare_digest(digest, expected)
              and "CRAM-MD5" not in self.opts.refuse_auth)
        emit(ev="auth", conn=server.conn_id, mech="CRAM-MD5", login=login.decode("utf-8", "replace"), ok=ok)
        return AuthResult(success=ok, handled=False, auth_data=LoginPassword(login, b""))

    async def auth_DIGEST__MD5(self, server, args):
        # Offered so that the client's choice among mechanisms shows; never accepted.
        emit(ev="auth", conn=server.conn_id, mech="DIGEST-MD5", login="", ok=False)
        return AuthResult(success=False, handled=False)


class RecordingSMTP(SMTP):
    next_conn = 1

    def __init__(self, handler, opts, implicit_tls, **kwargs):
        self.opts = opts
        self.implicit_tls = implicit_tls
        self.conn_id = 0
        super().__init__(handler, authenticator=self.check_login, **kwargs)
        for verb, method in list(self._smtp_methods.items()):
            self._smtp_methods[verb] = self._recorded(verb, method)

    def _recorded(self, verb, method):
        async def call(arg):
            emit(ev="cmd", conn=self.conn_id, verb=verb, arg=arg, tls=self.is_tls())
            return await method(arg)
        return call

    def is_tls(self):
        return self.implicit_tls or self._tls_protocol is not None

    def check_login(self, server, session, envelope, mechanism, auth_data):
        ok = (auth_data.login == self.opts.user.encode()
              and auth_data.password == self.opts.password.encode()
              and mechanism not in self.opts.refuse_auth)
        emit(ev="auth", conn=self.conn_id, mech=mechanism,
             login=auth_data.login.decode("utf-8", "replace"), ok=ok)
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    def connection_made(self, transport):
        if self._original_transport is None:  # not the STARTTLS upgrade of a connection
            self.conn_id = RecordingSMTP.next_conn
            RecordingSMTP.next_conn += 1
            emit(ev="connect", conn=self.conn_id, tls=self.implicit_tls)
        super().connection_made(transport)

    def connection_lost(self, error):
        emit(ev="close", conn=self.conn_id)
        super().connection_lost(error)


class SilentProtocol(asyncio.Protocol):
    next_conn = 1

    def connection_made(self, transport):
        self.transport = transport  # kept open, never written to
        self.conn_id = SilentProtocol.next_conn
        SilentProtocol.next_conn += 1
        emit(ev="connect", conn=self.conn_id, tls=False)

    def data_received(self, data):
        emit(ev="cmd", conn=self.conn_id, verb="?", arg=data.decode("utf-8", "replace"), tls=False)

    def connection_lost(self, error):
        emit(ev="close", conn=self.conn_id)


def tls_context(opts):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    context.load_cert_chain(opts.cert, opts.key)
    return context


def main():
    # aiosmtpd logs a warning about its own use of a deprecated field on every log-in and a
    # traceback for every TLS handshake a client breaks off; the events tell the tests enough.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mode", choices=["plain", "starttls", "tls", "silent"], default="plain")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--auth", default="", help="mechanisms to offer, comma-separated")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--refuse", action="append", default=[], help="recipient to refuse")
    parser.add_argument("--refuse-auth", action="append", default=[],
                        help="offered mechanism that refuses every log-in")
    parser.add_argument("--auth-required", action="store_true", help="MAIL only after a log-in")
    parser.add_argument("--line-limit", type=int, default=SMTP.line_length_limit)
    parser.add_argument("--max-seconds", type=float, default=120)
    opts = parser.parse_args()
    opts.auth = [m for m in opts.auth.split(",") if m]

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    if opts.mode == "silent":
        factory = SilentProtocol
        server_tls = None
    else:
        RecordingSMTP.line_length_limit = opts.line_limit
        handler = Handler(opts)
        offered = set(opts.auth)
        kwargs = dict(
            hostname="mail.kestrone.test",
            auth_require_tls=False,
            auth_required=opts.auth_required,
            auth_exclude_mechanism=sorted((BUILTIN_MECHANISMS | OUR_MECHANISMS) - offered),
            tls_context=tls_context(opts) if opts.mode == "starttls" else None,
            loop=loop,
        )
        implicit = opts.mode == "tls"
        server_tls = tls_context(opts) if implicit else None

        def factory():
            return RecordingSMTP(handler, opts, implicit, **kwargs)

    server = loop.run_until_complete(loop.create_server(factory, host="127.0.0.1", port=0, ssl=server_tls))
    emit(ev="ready", port=server.sockets[0].getsockname()[1])

    def wait_for_end_of_stdin():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        finally:
            loop.call_soon_threadsafe(loop.stop)

    threading.Thread(target=wait_for_end_of_stdin, daemon=True).start()
    loop.call_later(opts.max_seconds, loop.stop)
    loop.run_forever()
    server.close()
    sys.stdout.flush()
    os._exit(0)  # open connections and the stdin thread go with the process


if __name__ == "__main__":
    main()
