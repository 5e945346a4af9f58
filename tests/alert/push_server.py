#!/usr/bin/env python3
"""A loopback HTTP(S) server for the push tests.

Listens on 127.0.0.1 on a port the system picks and prints "port N" once it listens.  Each
request it reads is printed as one line "request " followed by JSON: {"line": the request line,
"headers": {lower-case name: value}, "body": the body as text}.  It answers every request with
--status.  It ends when its stdin closes (the test ended).

  push_server.py [--cert FILE --key FILE] [--status N] [--silent]

--cert, --key  speak https with this certificate (else plain http)
--silent       accept connections and never answer
"""
import argparse
import json
import socket
import ssl
import sys
import threading

lock = threading.Lock()


def say(line):
    with lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    head, body = data.split(b"\r\n\r\n", 1)
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "0"))
    while len(body) < length:
        chunk = conn.recv(4096)
        if not chunk:
            break
        body += chunk
    return {"line": lines[0], "headers": headers, "body": body.decode("utf-8", "replace")}


def serve(conn, args, context):
    try:
        if args.silent:
            while conn.recv(4096):
                pass
            return
        if context:
            conn = context.wrap_socket(conn, server_side=True)
        request = read_request(conn)
        if request is None:
            return
        say("request " + json.dumps(request))
        body = b"{}"
        head = f"HTTP/1.1 {args.status} X\r\nContent-Type: application/json\r\nContent-Length: {len(body)}\r\nConnection: close\r\n\r\n"
        conn.sendall(head.encode() + body)
    except (OSError, ssl.SSLError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--status", type=int, default=200)
    parser.add_argument("--silent", action="store_true")
    args = parser.parse_args()

    context = None
    if args.cert:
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
