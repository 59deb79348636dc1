#!/usr/bin/env python3
"""A save served by velmap-serve --save, in Debian's headless Chromium: the page says which save
it shows and when the game wrote it where it shows the game's situation, and draws its items;
the state names the save as its source and counts the tags it cannot place."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_test import banner, wait  # noqa: E402
from page_session import browser, fetch_state, start_server  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--serve", required=True)
    parser.add_argument("--writer", required=True)
    parser.add_argument("--images", required=True)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="velmap-save-page-")
    server = driver = None
    try:
        save = os.path.join(work, "saves", "GTASAsf3.b")
        os.makedirs(os.path.dirname(save))
        subprocess.run([args.writer, save], check=True)
        server, url, port, token = start_server(
            args.serve, work, ["--images", args.images, "--save", os.path.dirname(save),
                               "--allow-teleport"])
        state = fetch_state(port, token)
        assert state["source"] == {"kind": "save", "file": "GTASAsf3.b",
                                   "saved": "2026-12-17T18:04:30"}, state["source"]
        assert state["unplaced"] == {"tag": 2}, state["unplaced"]
        driver = browser(os.path.join(work, "profile"))
        driver.get(url)
        shown = "from save GTASAsf3.b (saved 2026-12-17 18:04)"
        wait(driver, 20, lambda: banner(driver) == shown, "the banner to name the save")
        wait(driver, 10, lambda: driver.execute_script(
            "return document.querySelectorAll('.leaflet-marker-icon').length;") >= 3,
             "the save's items and CJ drawn")
        assert server.poll() is None, "velmap-serve ended"
    finally:
        if driver:
            driver.quit()
        if server and server.poll() is None:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
