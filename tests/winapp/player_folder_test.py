#!/usr/bin/env python3
"""The zip Windows players download: exactly the three programs, images\\, web\\ and README.txt,
each program static (no MinGW DLL to go missing), the README in Windows line ends with a part
per program. Then, unzipped, velmap-serve.exe started from another folder under Wine finds the
page, Leaflet and the images beside itself."""

import argparse
import http.client
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

TOP = "velmap-windows/"
PROGRAMS = ["velmap.exe", "velmap-serve.exe", "velmap-mkmap.exe"]
# DLLs every Windows has; anything else would have to come with the program.
SYSTEM_DLLS = re.compile(
    r"^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|ws2_32|mswsock|iphlpapi|"
    r"bcrypt|msvcrt|winmm|imm32|uxtheme|dwmapi|opengl32|shlwapi|version|netapi32|userenv|"
    r"winspool\.drv|setupapi|cfgmgr32|d3d9|d3d11|dxgi|dwrite|d2d1|authz|rpcrt4|crypt32|secur32|"
    r"wtsapi32|mpr|shcore|ntdll|comctl32|usp10|api-ms-win-[a-z0-9-]+)(\.dll)?$", re.IGNORECASE)
LINK = re.compile(rb"velmap-serve: open http://127\.0\.0\.1:([0-9]+)/\?token=([0-9a-f]{32})")


def fail(failures, message):
    failures.append(message)
    print("FAILED:", message, file=sys.stderr)


def check_zip(path, source, failures):
    with zipfile.ZipFile(path) as archive:
        names = [n for n in archive.namelist() if not n.endswith("/")]
        outside = [n for n in names if not n.startswith(TOP)]
        if outside:
            fail(failures, "entries outside %s: %s" % (TOP, outside))
        inside = {n[len(TOP):] for n in names if n.startswith(TOP)}
        images = {"images/" + f for f in os.listdir(os.path.join(source, "images"))
                  if f.endswith(".png")}
        web = {"web/" + f for f in os.listdir(os.path.join(source, "webmap", "web"))}
        leaflet = {"web/leaflet/leaflet.js", "web/leaflet/leaflet.css",
                   "web/leaflet/images/layers.png", "web/leaflet/images/marker-icon.png"}
        licences = {"licences/%s.txt" % n for n in
                    ["velmap", "Qt", "Leaflet", "Leaflet.markercluster", "libqrencode",
                     "libsquish", "nlohmann-json"]}
        wanted = set(PROGRAMS) | {"README.txt"} | images | web | leaflet | licences
        for name in sorted(wanted - inside):
            fail(failures, "missing from the zip: " + name)
        top_level = {n.split("/")[0] for n in inside}
        extra = top_level - set(PROGRAMS) - {"README.txt", "images", "web", "licences"}
        if extra:
            fail(failures, "unexpected in the folder: %s" % sorted(extra))
        readme = archive.read(TOP + "README.txt").decode("utf-8")
        if "\n" in readme.replace("\r\n", ""):
            fail(failures, "README.txt has line ends other than CRLF")
        for heading in ["velmap.exe: running it", "velmap-serve.exe: the map on your phone",
                        "velmap-mkmap.exe: your own map", "Windows Defender Firewall",
                        "PRIVATE networks only", "licences"]:
            if heading not in readme:
                fail(failures, "README.txt lacks " + heading)
        sizes = {n[len(TOP):]: archive.getinfo(n).file_size for n in names}
        print("zip: %d bytes, %d files: %s" % (
            os.path.getsize(path), len(names),
            ", ".join("%s %.1f MB" % (p, sizes.get(p, 0) / 1e6) for p in PROGRAMS)))


def check_static(folder, objdump, failures):
    for program in PROGRAMS:
        out = subprocess.run([objdump, "-p", os.path.join(folder, program)],
                             capture_output=True, text=True).stdout
        dlls = re.findall(r"DLL Name: (\S+)", out)
        if not dlls:
            fail(failures, program + " has no import table objdump can read")
        foreign = [d for d in dlls if not SYSTEM_DLLS.match(d)]
        if foreign:
            fail(failures, "%s needs DLLs a player lacks: %s" % (program, foreign))


def get(port, target):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
    connection.request("GET", target)
    response = connection.getresponse()
    body = response.read()
    connection.close()
    return response.status, body


def check_serve_beside(folder, wine, failures):
    elsewhere = tempfile.mkdtemp(prefix="velmap-elsewhere-")
    env = dict(os.environ, APPDATA=elsewhere)
    serve = subprocess.Popen([wine, os.path.join(folder, "velmap-serve.exe"), "--port", "0"],
                             cwd=elsewhere, env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    try:
        seen = b""
        match = None
        deadline = time.monotonic() + 120
        while not match and time.monotonic() < deadline:
            if select.select([serve.stdout], [], [], 0.5)[0]:
                chunk = os.read(serve.stdout.fileno(), 4096)
                if not chunk:
                    break
                seen += chunk
                match = LINK.search(seen)
        if not match:
            fail(failures, "velmap-serve.exe from the folder printed no link: %r" % seen[-500:])
            return
        port, token = int(match.group(1)), match.group(2).decode()
        for target, marker in [("/", b"leaflet/leaflet.js"), ("/leaflet/leaflet.js", b"Leaflet"),
                               ("/images/map.png", b"\x89PNG"), ("/images/tag.png", b"\x89PNG")]:
            status, body = get(port, target + "?token=" + token)
            if status != 200 or marker not in body[:4096]:
                fail(failures, "%s from the folder: status %d" % (target, status))
        if b"no map.png" in seen or b"missing" in seen:
            fail(failures, "velmap-serve.exe complained: %r" % seen)
    finally:
        serve.kill()
        serve.wait()
        shutil.rmtree(elsewhere, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zip", required=True)
    parser.add_argument("--source", required=True, help="the repository, for the expected files")
    parser.add_argument("--objdump", default="x86_64-w64-mingw32-objdump")
    parser.add_argument("--wine", help="also run velmap-serve.exe from the unzipped folder")
    args = parser.parse_args()
    failures = []
    check_zip(args.zip, args.source, failures)
    unpacked = tempfile.mkdtemp(prefix="velmap-zip-")
    try:
        with zipfile.ZipFile(args.zip) as archive:
            archive.extractall(unpacked)
        folder = os.path.join(unpacked, TOP)
        check_static(folder, args.objdump, failures)
        if args.wine and not failures:
            check_serve_beside(folder, args.wine, failures)
    finally:
        shutil.rmtree(unpacked, ignore_errors=True)
    if not failures:
        print("player folder: complete, static, README in order; velmap-serve.exe finds web\\ "
              "and images\\ beside itself")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
