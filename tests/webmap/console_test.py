#!/usr/bin/env python3
"""velmap-serve at a terminal: it prints its link there, serves, and Ctrl+C typed at that
terminal ends it with status 0 and frees its port. The command after -- starts the program
(the Windows one through Wine, whose console then sits on the same terminal)."""

import argparse
import fcntl
import http.client
import os
import pty
import re
import select
import shutil
import signal
import socket
import struct
import sys
import tempfile
import termios
import time

LINK = re.compile(rb"velmap-serve: open http://127\.0\.0\.1:([0-9]+)/\?token=([0-9a-f]{32})")
# A terminal's control sequences, which Wine's console writes between the program's text; it
# writes a space as "erase, one to the right".
FORWARD = re.compile(rb"\x1b\[K\x1b\[([0-9]*)C")
CONTROL = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\r")


def text_of(output):
    spaced = FORWARD.sub(lambda m: b" " * int(m.group(1) or b"1"), output)
    return CONTROL.sub(b"", spaced)


def read_until(fd, pattern, seconds):
    seen = b""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
        match = pattern.search(text_of(seen))
        if match:
            return match, seen
    return None, seen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--images", required=True)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    home = tempfile.mkdtemp(prefix="velmap-console-test-")
    env = dict(os.environ, XDG_CONFIG_HOME=home, APPDATA=home)
    failures = []
    pid, master = pty.fork()
    if pid == 0:
        # Wide enough that the link is one line.
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 300, 0, 0))
        os.execvpe(args.command[0], args.command + ["--port", "0", "--images", args.images], env)
    try:
        match, seen = read_until(master, LINK, 120)
        if not match:
            print("no link on the terminal; it showed:", seen[-2000:], file=sys.stderr)
            return 1
        port, token = int(match.group(1)), match.group(2).decode()
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        connection.request("GET", "/state", headers={"X-Velmap-Token": token})
        status = connection.getresponse().status
        connection.close()
        if status != 200:
            failures.append("the state answered %d" % status)

        os.write(master, b"\x03")
        deadline = time.monotonic() + 20
        ended = None
        while time.monotonic() < deadline and ended is None:
            read_until(master, re.compile(b"$^"), 0.2)
            done, code = os.waitpid(pid, os.WNOHANG)
            if done:
                ended = code
        if ended is None:
            failures.append("Ctrl+C did not end it within 20 s")
        elif not os.WIFEXITED(ended) or os.WEXITSTATUS(ended) != 0:
            failures.append("Ctrl+C ended it with wait status %d, not exit status 0" % ended)
        else:
            pid = 0
            probe = socket.socket()
            if probe.connect_ex(("127.0.0.1", port)) == 0:
                failures.append("port %d still takes connections after Ctrl+C" % port)
            probe.close()
    finally:
        if pid:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        os.close(master)
        shutil.rmtree(home, ignore_errors=True)
    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    if not failures:
        print("velmap-serve at a terminal: link shown, state served, Ctrl+C ended it with status 0")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
