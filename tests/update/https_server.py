#!/usr/bin/env python3
"""A loopback HTTPS server for the update-check tests.

Listens on 127.0.0.1 on a port the system picks and prints "port N" once it listens.  Every
connection it accepts is reported as "connection", every request as "request PATH", and every
connection that ends as "closed"; with --size it also reports "sent N", the bytes of the body
that the client took before it went away.  It ends when its stdin closes (the test ended).

  https_server.py --cert FILE --key FILE [--status N] [--body TEXT | --size N | --silent]

--body TEXT  the body (Python escapes such as \\n are understood); default "1.0.5"
--size N     a body of N bytes of "9", sent in chunks
--silent     accept connections and never answer (not even the TLS handshake)
"""
import argparse
import socket
import ssl
import sys
import threading


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data and len(data) < 65536:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    return data.split(b"\r\n", 1)[0].decode("latin-1")


def serve(conn, args, context):
    say("connection")
    try:
        if args.silent:
            while conn.recv(4096):
                pass
            return
        conn = context.wrap_socket(conn, server_side=True)
        line = read_request(conn)
        if line is None:
            return
        parts = line.split(" ")
        say("request " + (parts[1] if len(parts) > 1 else ""))
        if args.size is not None:
            length = args.size
            head = f"HTTP/1.0 {args.status} X\r\nContent-Length: {length}\r\n\r\n"
            conn.sendall(head.encode())
            sent = 0
            chunk = b"9" * 16384
            try:
                while sent < length:
                    part = chunk[: min(len(chunk), length - sent)]
                    conn.sendall(part)
                    sent += len(part)
            except OSError:
                pass
            say(f"sent {sent}")
        else:
            body = args.body.encode("latin-1").decode("unicode_escape").encode("utf-8")
            head = f"HTTP/1.0 {args.status} X\r\nContent-Type: text/plain\r\nContent-Length: {len(body)}\r\n\r\n"
            conn.sendall(head.encode() + body)
    except (OSError, ssl.SSLError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass
        say("closed")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--status", type=int, default=200)
    parser.add_argument("--body", default="1.0.5")
    parser.add_argument("--size", type=int)
    parser.add_argument("--silent", action="store_true")
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)

    def accept():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=serve, args=(conn, args, context), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    say(f"port {listener.getsockname()[1]}")
    sys.stdin.read()


if __name__ == "__main__":
    main()
