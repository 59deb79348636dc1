#!/usr/bin/env python3
"""The Linux players' folder as a player on another distribution meets it: unpacked, then run in
bubblewrap inside a root that holds only what the folder leaves to the host (the files of the
Debian packages of packaging/portable-exclude.txt's libraries, and what those need), nothing of
Qt. There velmap shows the map beside the stand-in game, which runs
outside on the same X server, velmap-serve answers /state, and velmap-mkmap --help runs.

Usage: portable_test.py TARBALL --standin PATH   (needs $DISPLAY, an X server without access
control such as scripts/xvfb.sh's)"""

import argparse
import contextlib
import ctypes
import ctypes.util
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
# Loaded by the GL and EGL dispatchers at run time, so that no program names them: the host's.
DRIVERS = ["libglx-mesa0", "libegl-mesa0", "libgl1-mesa-dri"]
# The folder in the root, as in a player's home.
INSIDE = "/home/player/velmap"


def fail(message):
    print("portable test FAILED: " + message, file=sys.stderr)
    sys.exit(1)


def step(message):
    print("-- " + message, flush=True)


def excluded_sonames():
    names = set()
    with open(os.path.join(SOURCE, "packaging", "portable-exclude.txt")) as f:
        for line in f:
            line = line.split("#")[0].strip()
            if line:
                names.add(line)
    return names


def needed(path):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True).stdout
    return re.findall(r"\(NEEDED\).*\[(.+)\]", out)


def runpath(path):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True).stdout
    # DT_RPATH: it serves the host's libraries these load too, where DT_RUNPATH would not.
    match = re.search(r"\(RPATH\).*\[(.+)\]", out)
    return match.group(1) if match else None


def elf_objects(folder):
    programs = [os.path.join(folder, p) for p in ("velmap", "velmap-serve", "velmap-mkmap")]
    libs = [os.path.join(folder, "lib", n) for n in sorted(os.listdir(os.path.join(folder, "lib")))]
    plugins = []
    for top, _, files in os.walk(os.path.join(folder, "plugins")):
        plugins += [os.path.join(top, n) for n in files if n.endswith(".so")]
    return programs, libs, sorted(plugins)


def check_contents(folder):
    step("contents")
    for path in ("velmap", "velmap-serve", "velmap-mkmap", "qt.conf", "README.txt",
                 "add-to-menu.sh", "velmap.desktop.in", "velmap.png", "images/map.png", "images/map.dds",
                 "web/index.html", "web/leaflet/leaflet.js", "man/man1/velmap.1.gz",
                 "man/man1/velmap-serve.1.gz", "man/man1/velmap-mkmap.1.gz",
                 "plugins/platforms/libqxcb.so", "plugins/xcbglintegrations/libqxcb-glx-integration.so",
                 "plugins/imageformats/libqjpeg.so", "licences/velmap.txt"):
        if not os.path.exists(os.path.join(folder, path)):
            fail(path + " is not in the folder")
    # The shipped map's blocks, made after it: velmap takes them.
    images = os.path.join(folder, "images")
    if os.stat(os.path.join(images, "map.dds")).st_mtime < os.stat(
            os.path.join(images, "map.png")).st_mtime:
        fail("images/map.dds is older than images/map.png")
    programs, libs, plugins = elf_objects(folder)
    excluded = excluded_sonames()
    packed = {os.path.basename(lib) for lib in libs}
    if packed & excluded:
        fail("the folder packs the host's " + ", ".join(sorted(packed & excluded)))
    if not any(n.startswith("libQt6Core") for n in packed):
        fail("Qt is not packed: " + ", ".join(sorted(packed)))
    # Each object finds what it needs beside itself or from the host, whatever the host's paths.
    wanted = {"$ORIGIN/lib": programs, "$ORIGIN": libs, "$ORIGIN/../../lib": plugins}
    for path_wanted, objects in wanted.items():
        for path in objects:
            if runpath(path) != path_wanted:
                fail("%s looks in %s, not %s" % (path, runpath(path), path_wanted))
            for name in needed(path):
                if name not in packed and name not in excluded:
                    fail("%s needs %s, which is neither packed nor the host's" % (path, name))
    # The menu entry the player adds points at this folder, wherever it was unpacked.
    menu = os.path.join(os.path.dirname(folder), "menu")
    subprocess.run([os.path.join(folder, "add-to-menu.sh")], check=True, capture_output=True,
                   env=dict(os.environ, XDG_DATA_HOME=menu))
    with open(os.path.join(menu, "applications", "velmap.desktop")) as f:
        entry = f.read()
    for line in ('Exec="%s/velmap"' % folder, "Path=" + folder, "Icon=%s/velmap.png" % folder):
        if line not in entry.splitlines():
            fail("the menu entry lacks %s:\n%s" % (line, entry))
    return packed, excluded


def owners(paths):
    """The package holding each path, as dpkg knows it (by the path it installed, below /usr or
    not): one dpkg call for all."""
    asked = sorted({p for path in paths for p in (path, os.path.realpath(path))})
    out = subprocess.run(["dpkg", "-S"] + asked, capture_output=True, text=True).stdout
    by_path = {}
    for line in out.splitlines():
        package, _, path = line.partition(": ")
        by_path[path] = package.split(",")[0].split(":")[0].strip()
    result = {}
    for path in paths:
        owner = by_path.get(path) or by_path.get(os.path.realpath(path))
        if not owner:
            fail("no package of this machine holds " + path)
        result[path] = owner
    return result


def packages():
    """What each installed package needs: the first installed one of each clause's
    alternatives."""
    out = subprocess.run(["dpkg-query", "-W", "-f=${binary:Package}\t${db:Status-Abbrev}\t"
                          "${Depends}, ${Pre-Depends}\n"], capture_output=True, text=True,
                         check=True).stdout
    rows = [line.split("\t") for line in out.splitlines()]
    have = {name.split(":")[0] for name, status, _ in rows if status.startswith("ii")}
    needs = {}
    for name, status, clauses in rows:
        if not status.startswith("ii"):
            continue
        chosen = []
        for clause in clauses.split(","):
            for alternative in clause.split("|"):
                wanted = alternative.strip().split(" ")[0].split(":")[0]
                if wanted in have:
                    chosen.append(wanted)
                    break
        needs[name.split(":")[0]] = chosen
    return needs


def files_of(package):
    for name in (package, package + ":amd64"):
        path = "/var/lib/dpkg/info/%s.list" % name
        if os.path.exists(path):
            with open(path) as f:
                return f.read().split("\n")
    fail("dpkg lists no files of " + package)


def host_root(root, folder, packed, excluded):
    """The files of the packages holding the host's libraries the folder loads and the GL
    drivers, and of what they need, as a host has them."""
    step("a root of the host's libraries alone")
    where = {}
    for line in subprocess.run(["ldconfig", "-p"], capture_output=True, text=True).stdout.splitlines():
        match = re.match(r"\s*(\S+) \(libc6,x86-64.*\) => (\S+)", line)
        if match:
            where.setdefault(match.group(1), match.group(2))
    programs, libs, plugins = elf_objects(folder)
    host_needs = {n for path in programs + libs + plugins for n in needed(path) if n in excluded}
    missing = sorted(n for n in host_needs | packed if n not in where)
    if missing:
        fail("this machine's loader does not know " + ", ".join(missing))
    owner = owners([where[n] for n in host_needs | packed])
    seeds = set(DRIVERS) | {owner[where[n]] for n in host_needs}
    needs = packages()
    chosen, queue = set(), sorted(seeds)
    while queue:
        package = queue.pop()
        if package in chosen:
            continue
        chosen.add(package)
        queue += needs.get(package, [])
    for link, target in (("bin", "usr/bin"), ("sbin", "usr/sbin"), ("lib", "usr/lib"),
                         ("lib64", "usr/lib64")):
        os.makedirs(os.path.join(root, target), exist_ok=True)
        os.symlink(target, os.path.join(root, link))
    for package in sorted(chosen):
        for path in files_of(package):
            if not path.startswith("/") or os.path.isdir(path) and not os.path.islink(path):
                continue
            if not os.path.lexists(path):
                continue
            # Below the merged /usr, as the host has it; hard links, as the tree is large.
            real = os.path.join(os.path.realpath(os.path.dirname(path)), os.path.basename(path))
            target = root + real
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if os.path.lexists(target):
                continue
            if os.path.islink(path):
                os.symlink(os.readlink(path), target)
            else:
                try:
                    os.link(path, target)
                except OSError:
                    shutil.copy2(path, target)
    qt = [os.path.join(top, n) for top, _, names in os.walk(root) for n in names
          if "Qt6" in n or "qt6" in top]
    if qt:
        fail("the host root holds Qt: " + ", ".join(qt[:5]))
    # Where bubblewrap mounts what the sandbox shares: the root itself stays read-only.
    for mount in ("dev", "proc", "tmp", "home/player", INSIDE.lstrip("/"), "etc"):
        os.makedirs(os.path.join(root, mount), exist_ok=True)
    with open(os.path.join(root, "etc", "passwd"), "a") as f:
        f.write("player:x:%d:%d::/home/player:/bin/sh\n" % (os.getuid(), os.getgid()))
    print("   %d packages: %s" % (len(chosen), " ".join(sorted(chosen))))
    return chosen


def sandbox(root, folder, home, command, setenv=None, **popen):
    display = os.environ["DISPLAY"]
    socket = "/tmp/.X11-unix/X" + display.lstrip(":").split(".")[0]
    args = ["bwrap", "--ro-bind", root, "/", "--dev", "/dev", "--proc", "/proc",
            "--tmpfs", "/tmp", "--bind", socket, socket, "--bind", home, "/home/player",
            "--ro-bind", folder, INSIDE, "--chdir", INSIDE, "--die-with-parent", "--clearenv",
            "--setenv", "HOME", "/home/player", "--setenv", "DISPLAY", display,
            "--setenv", "PATH", "/usr/bin:/bin", "--setenv", "XDG_RUNTIME_DIR", "/tmp",
            "--setenv", "QT_QPA_PLATFORM", "xcb"]
    for name, value in (setenv or {}).items():
        args += ["--setenv", name, value]
    args += command
    return subprocess.Popen(args, **popen)


class X11:
    """Window titles and pixels straight from the X server, as xdotool sees them."""

    def __init__(self):
        self.lib = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XGetImage.restype = ctypes.c_void_p
        self.lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.lib.XGetPixel.restype = ctypes.c_ulong
        self.lib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.lib.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.display = self.lib.XOpenDisplay(None)

    def colours(self, window, size, step_px=8):
        image = self.lib.XGetImage(self.display, window, 0, 0, size, size, ~0 & 0xFFFFFFFF, 2)
        if not image:
            return set()
        seen = {self.lib.XGetPixel(image, x, y) & 0xFFFFFF
                for y in range(0, size, step_px) for x in range(0, size, step_px)}
        self.lib.XDestroyImage(image)
        return seen


def xdotool(*args):
    return subprocess.run(["xdotool"] + list(args), capture_output=True, text=True).stdout.strip()


@contextlib.contextmanager
def standin_game(path):
    """The stand-in game outside the sandbox, on the same X server, ended however the check ends."""
    game = subprocess.Popen([path, "--scenario", "basic"], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True)
    try:
        line = game.stdout.readline().strip()
        if line != "ready %d" % game.pid:
            fail("the stand-in did not start: " + line)
        yield game
    finally:
        game.kill()
        game.wait()


def check_velmap(root, folder, home, standin_path):
    step("velmap beside the stand-in game")
    with standin_game(standin_path) as game:
        log = open(os.path.join(home, "velmap.log"), "w")
        velmap = sandbox(root, folder, home, ["./velmap"], stdout=log, stderr=log,
                         setenv={"QT_LOGGING_RULES": "velmap.map.info=true"})
        try:
            show_map(folder, home, game, velmap, log)
        finally:
            velmap.kill()
            velmap.wait()


def show_map(folder, home, game, velmap, log):
    """Waits for velmap's window to find the game and show the map."""
    window, title = None, ""
    for _ in range(150):
        if velmap.poll() is not None:
            break
        windows = xdotool("search", "--onlyvisible", "--name", "^GTA:SA")
        for candidate in windows.split():
            if xdotool("getwindowpid", candidate) != str(game.pid):
                window = int(candidate)
        if window:
            title = xdotool("getwindowname", str(window))
            if title == "GTA:SA found: 1.0 US":
                break
        time.sleep(0.1)
    if title != "GTA:SA found: 1.0 US":
        log.close()
        with open(os.path.join(home, "velmap.log")) as f:
            fail("velmap's title is %r, not the game found: %s" % (title, f.read()))
    # The map drawn, not the plain colour the window has until its images are there.
    x11, colours = X11(), set()
    for _ in range(50):
        colours = x11.colours(window, 512)
        if len(colours) > 50:
            break
        time.sleep(0.1)
    if len(colours) <= 50:
        fail("velmap's window shows %d colours, not the map" % len(colours))
    if xdotool("search", "--name", r"^ERROR\.\.\.$"):
        fail("velmap shows an error box")
    # The shipped map's blocks, as the host's Mesa takes S3TC.
    log.flush()
    with open(os.path.join(home, "velmap.log")) as f:
        said = f.read()
    if "from its block file" not in said:
        fail("velmap did not draw the map from its block file: " + said)
    # Every library the folder packs is the folder's copy, not one the root happens to hold.
    pid = xdotool("getwindowpid", str(window))
    ours = {os.stat(os.path.join(folder, "lib", n)).st_ino: n
            for n in os.listdir(os.path.join(folder, "lib"))}
    with open("/proc/%s/maps" % pid) as f:
        maps = [line.split() for line in f if len(line.split()) == 6]
    for _, _, _, _, inode, path in maps:
        if os.path.basename(path) in ours.values() and int(inode) not in ours:
            fail("velmap loaded %s from the host, not from the folder" % path)
    loaded = {ours[int(inode)] for _, _, _, _, inode, _ in maps if int(inode) in ours}
    print("   the window is titled %r and shows %d colours; %d of the folder's libraries "
          "loaded" % (title, len(colours), len(loaded)))


def check_serve(root, folder, home, standin_path):
    step("velmap-serve answers /state beside the stand-in game")
    with standin_game(standin_path):
        serve = sandbox(root, folder, home, ["./velmap-serve", "--port", "0"],
                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            answer_state(serve)
        finally:
            serve.kill()
            serve.wait()


def answer_state(serve):
    """Asks the sandboxed velmap-serve for /state, its page and its map."""
    line = serve.stdout.readline().strip()
    match = re.fullmatch(r"velmap-serve: open http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})",
                         line)
    if not match:
        fail("velmap-serve did not start: " + line + serve.stdout.read())
    port, token = match.groups()
    state = {}
    for _ in range(50):
        request = urllib.request.Request("http://127.0.0.1:%s/state" % port,
                                         headers={"X-Velmap-Token": token})
        with urllib.request.urlopen(request, timeout=10) as response:
            state = json.load(response)
        if state.get("status") == "ok":
            break
        time.sleep(0.1)
    if state.get("status") != "ok" or not state.get("items"):
        fail("velmap-serve's /state: %s" % json.dumps(state)[:300])
    for path in ("/", "/images/map.png"):
        request = urllib.request.Request("http://127.0.0.1:%s%s" % (port, path))
        with urllib.request.urlopen(request, timeout=10) as response:
            if response.status != 200:
                fail("velmap-serve answers %s with %d" % (path, response.status))
    print("   /state: %d items" % len(state["items"]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tarball")
    parser.add_argument("--standin", required=True)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="velmap-portable.")
    try:
        with tarfile.open(args.tarball) as tar:
            tar.extractall(work)
        name = os.path.basename(args.tarball)[:-len(".tar.gz")]
        folder = os.path.join(work, name)
        packed, excluded = check_contents(folder)
        root = os.path.join(work, "root")
        host_root(root, folder, packed, excluded)
        home = os.path.join(work, "home")
        os.makedirs(home)

        step("velmap-mkmap --help")
        mkmap = sandbox(root, folder, home, ["./velmap-mkmap", "--help"], stdout=subprocess.PIPE,
                        stderr=subprocess.STDOUT, text=True)
        text = mkmap.communicate(timeout=30)[0]
        if mkmap.returncode != 0 or not re.search(r"^Usage: .*velmap-mkmap", text, re.M):
            fail("velmap-mkmap --help in the root: %d %s" % (mkmap.returncode, text))
        check_velmap(root, folder, home, args.standin)
        check_serve(root, folder, home, args.standin)
        size = sum(os.path.getsize(os.path.join(top, n)) for top, _, names in os.walk(folder)
                   for n in names)
        print("Portable folder test passed: %s, %.1f MB unpacked, %.1f MB packed; %d libraries "
              "packed: %s" % (name, size / 1e6, os.path.getsize(args.tarball) / 1e6, len(packed),
                              " ".join(sorted(packed))))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
