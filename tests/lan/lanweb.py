#!/usr/bin/python3
"""A device's web server for the test LAN: answers on port 80 of one address, one behaviour.

    lanweb.py --bind ADDRESS --mode MODE [--title TEXT] [--port 80] [--release-port N]

Modes:
  lower     200, title tags in lower case with blanks and line breaks around the text
  attr      200, the first title tag carries an attribute, a later plain tag holds the title
  notfound  404 Not Found with a page that has a title
  firehose  200, the title first, then a body that never ends (until the client hangs up)
  stall     accepts the connection, reads the request and never answers; with --release-port,
            a connection to that port makes it hang up every connection it holds at that moment
            (later ones are held again), so that a test can end a fetch when it chooses
  hugetitle 200, the title text followed by line breaks up to just under 2 MiB, then the end tag
  http09    no status line and no header: the page alone, then the end of the connection
  cutoff    announces a longer body than it sends, sends the title and resets the connection
"""

import argparse
import socket
import socketserver
import struct
import sys
import threading
import time

HEADER_LIMIT = 64 * 1024


def read_request(sock):
    """Reads up to the end of the request head; gives up quietly on EOF or a huge head."""
    data = b""
    while b"\r\n\r\n" not in data and b"\n\n" not in data and len(data) < HEADER_LIMIT:
        chunk = sock.recv(4096)
        if not chunk:
            break
        data += chunk
    return data


def page(title_html):
    return title_html + b"<body><p>Kestrone test LAN device</p></body></html>\r\n"


def respond(sock, status, body):
    head = (
        "HTTP/1.0 %s\r\nContent-Type: text/html\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
        % (status, len(body))
    ).encode("ascii")
    sock.sendall(head + body)


# Raised by each connection to the release port; a held connection ends when it changes.
release_generation = [0]


class ReleaseHandler(socketserver.BaseRequestHandler):
    def handle(self):
        release_generation[0] += 1


def make_handler(mode, title):
    t = title.encode("utf-8")

    class Handler(socketserver.BaseRequestHandler):
        def handle(self):
            sock = self.request
            try:
                sock.settimeout(600)
                read_request(sock)
                if mode == "lower":
                    respond(sock, "200 OK", page(b"<html>\r\n<head>\r\n<title>\r\n   " + t + b"  \r\n</title>\r\n</head>\r\n"))
                elif mode == "attr":
                    respond(sock, "200 OK", page(b'<html><head><title lang="en">\n'
                                                 b"<!-- the plain tag below names the device -->\n"
                                                 b"<TITLE>" + t + b"</TITLE>\n</head>\n"))
                elif mode == "notfound":
                    respond(sock, "404 Not Found", page(b"<html><head><title>" + t + b"</title></head>\n"))
                elif mode == "firehose":
                    sock.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
                                 b"<html><head><title>" + t + b"</title></head><body>\n")
                    filler = b"<p>" + b"x" * 1020 + b"</p>\n"
                    chunk = filler * 64
                    while True:
                        sock.sendall(chunk)
                elif mode == "hugetitle":
                    breaks = b"\n" * (2 * 1024 * 1024 - 1024)
                    respond(sock, "200 OK", b"<html><head><title>" + t + breaks + b"</title></head></html>\r\n")
                elif mode == "http09":
                    sock.sendall(page(b"<html><head><title>" + t + b"</title></head>\n"))
                elif mode == "cutoff":
                    sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 50000\r\n\r\n"
                                 b"<html><head><title>" + t + b"</title></head><body>\n")
                    time.sleep(0.05)
                    # Close with a reset instead of an orderly end.
                    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    sock.close()
                elif mode == "stall":
                    # Hold the connection open without a byte until the client gives up or the
                    # test releases it.
                    held_since = release_generation[0]
                    sock.settimeout(0.2)
                    while release_generation[0] == held_since:
                        try:
                            if not sock.recv(4096):
                                break
                        except socket.timeout:
                            pass
            except (OSError, socket.timeout):
                pass

    return Handler


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True
    request_queue_size = 64


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", required=True)
    parser.add_argument("--mode", required=True, choices=["lower", "attr", "notfound", "firehose", "stall", "hugetitle", "http09", "cutoff"])
    parser.add_argument("--title", default="")
    parser.add_argument("--port", type=int, default=80)
    parser.add_argument("--release-port", type=int, default=0)
    args = parser.parse_args()
    for attempt in range(50):
        try:
            server = Server((args.bind, args.port), make_handler(args.mode, args.title))
            break
        except OSError:
            # The address may still be tentative right after it was added.
            time.sleep(0.1)
    else:
        print("lanweb: cannot listen on %s:%d" % (args.bind, args.port), file=sys.stderr)
        return 1
    if args.release_port:
        release = Server((args.bind, args.release_port), ReleaseHandler)
        threading.Thread(target=release.serve_forever, daemon=True).start()
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
