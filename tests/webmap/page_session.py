#!/usr/bin/env python3
"""What the browser tests of velmap-serve's page share: the stand-in game, velmap-serve beside it
and Debian's headless Chromium through chromedriver, started in turn in a folder of their own
and all ended, whichever way the test ends."""

import argparse
import json
import os
import re
import shutil
import subprocess
import tempfile
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

ANDROID = ("Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 "
           "(KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36")
IPHONE = ("Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) "
          "AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Mobile/15E148")


def session_arguments(*optional):
    """The browser tests' command line: the programs and the images, and the optional ones."""
    parser = argparse.ArgumentParser()
    for name in ("--serve", "--standin", "--images"):
        parser.add_argument(name, required=True)
    for name in optional:
        parser.add_argument(name)
    return parser.parse_args()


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
    request = urllib.request.Request("http://127.0.0.1:{}/state".format(port),
                                     headers={"X-Velmap-Token": token})
    with urllib.request.urlopen(request, timeout=10) as response:
        return json.load(response)


PHONE = (390, 844, 3.0)
# A tablet held in landscape.
TABLET = (1180, 820, 2.0)


def browser(profile, phone=False, user_agent=ANDROID, arguments=(), screen=None):
    """Headless Chromium with a profile of its own; with phone, a phone's screen and touch; with
    screen (width, height, pixel ratio), that screen with touch."""
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless", "--no-sandbox", "--disable-gpu",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--no-first-run", "--disable-dev-shm-usage",
                     *arguments, "--user-data-dir=" + profile, "--window-size=900,900"):
        options.add_argument(argument)
    if phone or screen:
        width, height, ratio = screen or PHONE
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": {"width": width, "height": height, "pixelRatio": ratio,
                              "touch": True},
            "userAgent": user_agent})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


class PageSession:
    """The stand-in game with a scenario, velmap-serve with its options and a browser on its page,
    for `with`: leaving the block ends all three and removes their folder. open_browser makes the
    browsers, by default `browser`."""

    def __init__(self, serve, standin, scenario, options, prefix, open_browser=browser):
        self.serve_path = serve
        self.standin_path = standin
        self.scenario = scenario
        self.options = options
        self.prefix = prefix
        self.open_browser = open_browser
        self.work = self.standin = self.server = self.driver = None

    def __enter__(self):
        self.work = tempfile.mkdtemp(prefix=self.prefix)
        try:
            self.standin = Standin(self.standin_path, self.scenario)
            self.server, self.url, self.port, self.token = start_server(
                self.serve_path, self.work, self.options)
            self.driver = self.open_browser(os.path.join(self.work, "profile"))
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exception):
        self.close()

    def new_standin(self, scenario):
        """Another game in the stand-in's place, as a player's next game."""
        if self.standin:
            self.standin.stop()
        self.standin = None
        self.standin = Standin(self.standin_path, scenario)
        return self.standin

    def new_browser(self, profile, phone=False, **screen):
        """Another browser with a profile of its own, the one before ended."""
        if self.driver:
            self.driver.quit()
        self.driver = None
        self.driver = self.open_browser(os.path.join(self.work, profile), phone=phone, **screen)
        return self.driver

    def check_server(self):
        assert self.server.poll() is None, "velmap-serve ended"

    def close(self):
        if self.driver:
            self.driver.quit()
            self.driver = None
        if self.server and self.server.poll() is None:
            self.server.terminate()
            self.server.wait()
        if self.standin:
            self.standin.stop()
        if self.work:
            shutil.rmtree(self.work, ignore_errors=True)
