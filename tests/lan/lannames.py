#!/usr/bin/python3
"""A test-LAN device's name responders: multicast DNS (port 5353), NetBIOS node status (UDP 137)
and SSDP (UDP 1900) with a UPnP description served over HTTP.  Each runs only when its option
is given.  --delay holds every answer that long (the device that answers too late); --spoof
adds answers about another address (a PTR record for it in every mDNS answer, a second SSDP
reply whose LOCATION names it), which a scanner must ignore."""

import argparse
import http.server
import socket
import socketserver
import struct
import threading
import time


def reverse_name(ip):
    return ".".join(reversed(ip.split("."))) + ".in-addr.arpa"


def encode_name(name):
    out = b""
    for label in name.split("."):
        data = label.encode()
        out += bytes([len(data)]) + data
    return out + b"\0"


def read_name(msg, pos):
    labels = []
    jumped = False
    end = pos
    for _ in range(64):
        length = msg[pos]
        if length & 0xC0 == 0xC0:
            if not jumped:
                end = pos + 2
            pos = ((length & 0x3F) << 8) | msg[pos + 1]
            jumped = True
            continue
        if length == 0:
            return ".".join(labels), (end if jumped else pos + 1)
        labels.append(msg[pos + 1:pos + 1 + length].decode("latin-1"))
        pos += 1 + length
    raise ValueError("name too long")


def later(delay, action):
    if delay > 0:
        threading.Timer(delay, action).start()
    else:
        action()


def multicast_socket(group, port, ip):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("0.0.0.0", port))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(group) + socket.inet_aton(ip))
    return s


def serve_mdns(args):
    s = multicast_socket("224.0.0.251", 5353, args.ip)
    own = reverse_name(args.ip)
    while True:
        msg, sender = s.recvfrom(9000)
        try:
            ident, flags, qd = struct.unpack("!HHH", msg[:6])
            if flags & 0x8000:
                continue
            pos = 12
            asked = False
            for _ in range(qd):
                name, pos = read_name(msg, pos)
                qtype, _qclass = struct.unpack("!HH", msg[pos:pos + 4])
                pos += 4
                if name.lower() == own and qtype in (12, 255):
                    asked = True
        except (ValueError, IndexError, struct.error):
            continue
        if not asked:
            continue
        # A legacy unicast answer: the id and the question echoed, the answer's owner compressed
        # onto the question, the target's "local" written out.
        question = encode_name(own) + struct.pack("!HH", 12, 1)
        target = encode_name(args.mdns)
        answers = struct.pack("!HHIH", 12, 0x8001, 120, len(target)) + target
        records = [b"\xc0\x0c" + answers]
        if args.spoof:
            spoof = encode_name("spoof.local")
            records.append(encode_name(reverse_name(args.spoof)) + struct.pack("!HHIH", 12, 1, 120, len(spoof)) + spoof)
        reply = struct.pack("!HHHHHH", ident, 0x8400, 1, len(records), 0, 0) + question + b"".join(records)
        later(args.delay, lambda reply=reply, sender=sender: s.sendto(reply, sender))


def serve_netbios(args):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((args.ip, 137))
    while True:
        msg, sender = s.recvfrom(2048)
        if len(msg) < 50 or msg[2] & 0x80:
            continue
        ident = msg[:2]
        names = [(args.netbios, 0x00, 0x0400), ("WORKGROUP", 0x00, 0x8400), (args.netbios, 0x20, 0x0400),
                 ("WORKGROUP", 0x1E, 0x8400)]
        data = bytes([len(names)])
        for name, suffix, flags in names:
            data += name.encode().ljust(15, b" ")[:15] + bytes([suffix]) + struct.pack("!H", flags)
        data += b"\x02\x4b\x45\x4e\x00\x71" + bytes(40)
        reply = ident + b"\x84\x00\x00\x00\x00\x01\x00\x00\x00\x00" + msg[12:46] + \
            struct.pack("!HHIH", 0x21, 1, 0, len(data)) + data
        later(args.delay, lambda reply=reply, sender=sender: s.sendto(reply, sender))


def description(args):
    friendly, maker, model = args.upnp.split("|")
    return ("<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
            "<specVersion><major>1</major><minor>0</minor></specVersion><device>"
            "<deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>"
            f"<friendlyName>{friendly}</friendlyName><manufacturer>{maker}</manufacturer>"
            f"<modelName>{model}</modelName><UDN>uuid:kes-{args.ip}</UDN></device></root>").encode()


def serve_ssdp(args):
    body = description(args)

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            if args.delay > 0:
                time.sleep(args.delay)
            self.send_response(200)
            self.send_header("Content-Type", "text/xml; charset=\"utf-8\"")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *unused):
            pass

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True

    web = Server((args.ip, 49152), Handler)
    threading.Thread(target=web.serve_forever, daemon=True).start()

    s = multicast_socket("239.255.255.250", 1900, args.ip)
    while True:
        msg, sender = s.recvfrom(4096)
        if not msg.startswith(b"M-SEARCH"):
            continue
        # Odd but valid headers: lower-case names, no blank after the colon, bare LF line ends.
        replies = [("HTTP/1.1 200 OK\ncache-control: max-age=1800\next:\n"
                    f"location:http://{args.ip}:49152/description.xml\n"
                    "server: Linux/6 UPnP/1.0 kes/1\nst: upnp:rootdevice\n"
                    f"usn: uuid:kes-{args.ip}::upnp:rootdevice\n\n").encode()]
        if args.spoof:
            replies.append(("HTTP/1.1 200 OK\r\nLOCATION: "
                            f"http://{args.spoof}:49152/description.xml\r\nST: upnp:rootdevice\r\n\r\n").encode())
        for reply in replies:
            later(args.delay, lambda reply=reply, sender=sender: s.sendto(reply, sender))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ip", required=True)
    parser.add_argument("--mdns")
    parser.add_argument("--netbios")
    parser.add_argument("--upnp", help="friendly name|manufacturer|model name")
    parser.add_argument("--delay", type=float, default=0)
    parser.add_argument("--spoof")
    args = parser.parse_args()
    servers = []
    if args.mdns:
        servers.append(serve_mdns)
    if args.netbios:
        servers.append(serve_netbios)
    if args.upnp:
        servers.append(serve_ssdp)
    threads = [threading.Thread(target=server, args=(args,), daemon=True) for server in servers]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


if __name__ == "__main__":
    main()
