#!/usr/bin/env python3
"""The page of velmap-serve in Debian's headless Chromium beside the stand-in game.

Loads the page with the token, finds one marker per item by its title, sees CJ's marker follow a
move, hides a kind through the layer control, runs the teleport flow with the question accepted
and shows the banner when the game goes away. With --screenshot it saves a picture of the page
instead (beside the demo game) and checks nothing else.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

QUESTION_TAG = ("Teleport CJ to tag #{} ?\n\nAttention:\n"
                "* Take care NOT to be inside savehouses, restaurants, etc.\n"
                "* Be careful with the WALLS when teleporting to TAGS!\n")


class Standin:
    def __init__(self, path, scenario):
        self.proc = subprocess.Popen([path, "--scenario", scenario], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        if line != "ready {}".format(self.proc.pid):
            raise RuntimeError("stand-in did not start: " + line)

    def command(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        return self.proc.stdout.readline().strip()

    def player(self):
        words = self.command("player").split()
        return [float(w) for w in words[1:4]]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def start_server(path, config_home, options):
    env = dict(os.environ, XDG_CONFIG_HOME=config_home)
    proc = subprocess.Popen([path, "--port", "0"] + options, stdout=subprocess.PIPE, text=True,
                            env=env)
    line = proc.stdout.readline().strip()
    match = re.fullmatch(r"velmap-serve: open (http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32}))",
                         line)
    if not match:
        proc.kill()
        raise RuntimeError("velmap-serve did not start: " + line)
    return proc, match.group(1), int(match.group(2)), match.group(3)


def fetch_state(port, token):
    with urllib.request.urlopen("http://127.0.0.1:{}/state?token={}".format(port, token),
                                timeout=10) as response:
        return json.load(response)


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless", "--no-sandbox", "--disable-gpu",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--no-first-run", "--disable-dev-shm-usage",
                     "--user-data-dir=" + profile, "--window-size=900,900"):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def marker_titles(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('img.leaflet-marker-icon'))"
        ".map(function (m) { return m.title; });")


def wait(driver, seconds, condition, what):
    try:
        return WebDriverWait(driver, seconds, poll_frequency=0.05).until(lambda d: condition())
    except TimeoutException:
        raise AssertionError("timed out waiting for " + what)


def check(args, standin, port, token, url, driver):
    state = fetch_state(port, token)
    expected = sorted([item["title"] for item in state["items"]] + [state["player"]["title"]])
    assert len(state["items"]) > 5, state
    driver.get(url)
    wait(driver, 20, lambda: sorted(marker_titles(driver)) == expected,
         "one marker per item: {} vs {}".format(expected, sorted(marker_titles(driver))))
    print("markers:", len(expected))
    wait(driver, 10, lambda: driver.execute_script(
        "var m = document.querySelector('img.leaflet-image-layer');"
        "return m !== null && m.complete && m.naturalWidth > 0;"), "the map image")

    # CJ follows a move within 2 s.
    assert standin.command("move 300 900 14.5") == "ok"
    moved = time.monotonic()
    wait(driver, 2, lambda: "CJ #0 at (300/900/14)" in marker_titles(driver), "CJ's move")
    print("CJ's marker moved after {:.2f} s".format(time.monotonic() - moved))

    # The layer control names each kind with its count; unticking one hides its markers.
    labels = driver.execute_script(
        "return Array.from(document.querySelectorAll('.leaflet-control-layers-overlays label'))"
        ".map(function (l) { return l.textContent.trim(); });")
    counts = {}
    for item in state["items"]:
        counts[item["kind"]] = counts.get(item["kind"], 0) + 1
    for kind in ("tag", "snapshot", "horseshoe", "oyster", "jump"):
        assert "{}s ({})".format(kind, counts.get(kind, 0)) in labels, labels
    snapshots = [t for t in marker_titles(driver) if t.startswith("snapshot #")]
    assert snapshots, marker_titles(driver)
    box = driver.find_element(
        By.XPATH, "//label[contains(normalize-space(.), 'snapshots (')]//input")
    box.click()
    wait(driver, 5, lambda: not any(t.startswith("snapshot #") for t in marker_titles(driver)),
         "snapshots hidden")
    assert any(t.startswith("tag #") for t in marker_titles(driver))
    box.click()
    wait(driver, 5, lambda: any(t.startswith("snapshot #") for t in marker_titles(driver)),
         "snapshots shown again")

    # Teleport: the popup's button asks the desktop's question; accepted, the player moves.
    tag = next(item for item in state["items"] if item["kind"] == "tag")
    marker = driver.find_element(By.CSS_SELECTOR,
                                 'img.leaflet-marker-icon[title="{}"]'.format(tag["title"]))
    driver.execute_script("arguments[0].click();", marker)
    button = wait(driver, 5, lambda: driver.find_element(By.CSS_SELECTOR, ".velmap-teleport"),
                  "the popup's teleport button")
    popup = driver.find_element(By.CSS_SELECTOR, ".velmap-popup p").text
    assert popup == tag["title"], popup
    assert button.text == "Teleport here", button.text
    button.click()
    alert = wait(driver, 5, lambda: driver.switch_to.alert, "the question")
    assert alert.text == QUESTION_TAG.format(tag["number"]), repr(alert.text)
    alert.accept()
    wait(driver, 10,
         lambda: driver.find_element(By.CSS_SELECTOR, ".velmap-outcome").text ==
         "CJ teleported to " + tag["title"], "the teleport's outcome")
    where = standin.player()
    assert abs(where[0] - tag["x"]) <= 1.01 and abs(where[1] - tag["y"]) <= 1.01, (where, tag)
    print("teleported to", tag["title"], "->", where)

    # The game goes away: the banner says so.
    standin.stop()
    wait(driver, 10, lambda: driver.find_element(By.ID, "banner").text == "GTA:SA NOT running?!",
         "the not-running banner")
    print("banner:", driver.find_element(By.ID, "banner").text)


def screenshot(args, port, token, url, driver):
    driver.set_window_size(900, 900)
    driver.get(url)
    wait(driver, 20, lambda: len(marker_titles(driver)) > 10, "the demo's markers")
    time.sleep(3)  # a little trail behind CJ
    driver.save_screenshot(args.screenshot)
    print("saved", args.screenshot)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--serve", required=True)
    parser.add_argument("--standin", required=True)
    parser.add_argument("--images", required=True)
    parser.add_argument("--screenshot")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="velmap-browser-")
    standin = server = driver = None
    try:
        standin = Standin(args.standin, "demo" if args.screenshot else "basic")
        server, url, port, token = start_server(args.serve, work,
                                               ["--allow-teleport", "--images", args.images])
        driver = browser(os.path.join(work, "profile"))
        if args.screenshot:
            screenshot(args, port, token, url, driver)
        else:
            check(args, standin, port, token, url, driver)
        assert server.poll() is None, "velmap-serve ended"
    finally:
        if driver:
            driver.quit()
        if server and server.poll() is None:
            server.terminate()
            server.wait()
        if standin:
            standin.stop()
        shutil.rmtree(work, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
