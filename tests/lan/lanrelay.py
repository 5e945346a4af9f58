#!/usr/bin/python3
"""Joins two TAP devices and holds every Ethernet frame a while in each direction.

    lanrelay.py --outer TAP --inner-ns NAMESPACE --inner TAP --delay-ms MS

Started in the namespace of the outer TAP (the one on the LAN's bridge); the inner TAP lives in
the device's namespace.  This stands in for a delaying queueing discipline, which this kernel
lacks: the device behind the relay answers MS milliseconds later in each direction.
"""

import argparse
import collections
import ctypes
import fcntl
import os
import select
import struct
import sys
import time

TUNSETIFF = 0x400454CA
IFF_TAP = 0x0002
IFF_NO_PI = 0x1000
CLONE_NEWNET = 0x40000000


def open_tap(name):
    fd = os.open("/dev/net/tun", os.O_RDWR)
    ifr = struct.pack("16sH22x", name.encode("ascii"), IFF_TAP | IFF_NO_PI)
    fcntl.ioctl(fd, TUNSETIFF, ifr)
    return fd


def enter_namespace(name):
    libc = ctypes.CDLL(None, use_errno=True)
    ns = os.open("/run/netns/" + name, os.O_RDONLY)
    try:
        if libc.setns(ns, CLONE_NEWNET) != 0:
            raise OSError(ctypes.get_errno(), "setns " + name)
    finally:
        os.close(ns)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--outer", required=True)
    parser.add_argument("--inner-ns", required=True)
    parser.add_argument("--inner", required=True)
    parser.add_argument("--delay-ms", type=float, required=True)
    args = parser.parse_args()

    outer = open_tap(args.outer)
    enter_namespace(args.inner_ns)
    inner = open_tap(args.inner)
    delay = args.delay_ms / 1000.0

    peer = {outer: inner, inner: outer}
    # One first-in-first-out line per direction: every frame waits the same time, so the head
    # of a line is always the next one due.
    lines = {outer: collections.deque(), inner: collections.deque()}

    while True:
        now = time.monotonic()
        due = [line[0][0] for line in lines.values() if line]
        timeout = max(0.0, min(due) - now) if due else None
        readable, _, _ = select.select([outer, inner], [], [], timeout)
        now = time.monotonic()
        for fd in readable:
            try:
                frame = os.read(fd, 65536)
            except OSError:
                continue
            lines[fd].append((now + delay, frame))
        for source, line in lines.items():
            while line and line[0][0] <= now:
                _, frame = line.popleft()
                try:
                    os.write(peer[source], frame)
                except OSError:
                    pass


if __name__ == "__main__":
    sys.exit(main())
