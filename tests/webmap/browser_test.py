#!/usr/bin/env python3
"""The page of velmap-serve in Debian's headless Chromium beside the stand-in game.

Loads the page with the token, finds one marker per item by its title once zoomed in, sees CJ's
marker follow a move, measures how long his marker takes to reach each of 50 new places (printed,
not asserted), hides a kind through the layer control, runs the teleport flow with the question
accepted (refused with the desktop's reason instead of the question while CJ is inside or the game paused) and shows the banner when the game goes away. Then, beside the demo game, the page on an
emulated phone: the layer control folded, clusters at full view that a tap zooms into, markers
when zoomed in and a tap on one that opens its popup, the status bar at the bottom edge and every
touch target at least 40 px. With --screenshot PATH it saves pictures of the page instead (PATH
and, beside it, PATH's name with -phone and -tablet) and checks nothing else. The token leaves the address bar for the page's own storage;
the map shows again after a reload without it; a page on another local port learns neither the
token nor the state; the banner asks for the printed address when the token is missing or wrong.
"""
import http.server
import json
import os
import statistics
import sys
import threading
import time

from page_session import TABLET, PageSession, browser, fetch_state, session_arguments
from selenium.common.exceptions import NoAlertPresentException, TimeoutException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

QUESTION_TAG = ("Teleport CJ to tag #{} ?\n\nAttention:\n"
                "* Take care NOT to be inside savehouses, restaurants, etc.\n"
                "* Be careful with the WALLS when teleporting to TAGS!\n")


# A page on another port of the same machine that tries everything a page there can: the
# cookies and storage of its host, the state, and the live feed with whatever token it finds.
ATTACK_PAGE = """<!DOCTYPE html><html><body><script>
const report = {cookie: document.cookie, stored: JSON.stringify(localStorage), state: null,
                live: null, liveData: ''};
fetch('http://127.0.0.1:PORT/state', {credentials: 'include'})
  .then((r) => r.text()).then((t) => { report.state = 'read: ' + t; })
  .catch(() => { report.state = 'blocked'; });
const ws = new WebSocket('ws://127.0.0.1:PORT/live');
ws.onopen = () => { ws.send(localStorage.getItem('velmap-token') || 'none'); };
ws.onmessage = (e) => { report.liveData += e.data; };
ws.onclose = (e) => { report.live = 'closed ' + e.code; };
window.report = report;
</script></body></html>"""


class AttackServer:
    def __init__(self, target_port):
        page = ATTACK_PAGE.replace("PORT", str(target_port)).encode()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)

            def log_message(self, *args):
                pass

        self.server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def marker_titles(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('.leaflet-marker-icon[title]'))"
        ".map(function (m) { return m.title; }).filter(function (t) { return t; });")


def layer_box(driver, name):
    """The layer control's checkbox of the entry that begins with name. A control that starts
    folded (in landscape, on a phone) is opened as a mouse opens it, by resting on its button."""
    control = driver.find_element(By.CSS_SELECTOR, ".leaflet-control-layers")
    if "leaflet-control-layers-expanded" not in control.get_attribute("class"):
        ActionChains(driver).move_to_element(
            driver.find_element(By.CSS_SELECTOR, ".leaflet-control-layers-toggle")).perform()
    return driver.find_element(
        By.XPATH, "//div[contains(@class, 'leaflet-control-layers-overlays')]"
                  "//label[starts-with(normalize-space(.), '{}')]//input".format(name))


def zoom_in(driver, steps):
    for _ in range(steps):
        driver.find_element(By.CSS_SELECTOR, ".leaflet-control-zoom-in").click()
        time.sleep(0.4)


# Where world (x, y) is drawn, from the map image's place on the screen, and where CJ's icon is.
PLACE_SCRIPT = """
var image = document.querySelector('img.leaflet-image-layer').getBoundingClientRect();
var cj = document.querySelector('.leaflet-marker-icon[title^="CJ #"]');
if (!cj) return null;
var r = cj.getBoundingClientRect();
return [r.left + r.width / 2, r.top + r.height / 2,
        image.left + (arguments[0] + 3000) / 6000 * image.width,
        image.top + (3000 - arguments[1]) / 6000 * image.height];
"""

# Watches every frame for CJ's icon at world (x, y) and keeps the time it got there, and the time
# his new title came.
WATCH_SCRIPT = """
var x = arguments[0], y = arguments[1];
var before = document.querySelector('.leaflet-marker-icon[title^="CJ #"]').title;
window.velmapArrived = null;
window.velmapKnown = null;
function look() {
  var image = document.querySelector('img.leaflet-image-layer').getBoundingClientRect();
  var cj = document.querySelector('.leaflet-marker-icon[title^="CJ #"]');
  if (cj && window.velmapKnown === null && cj.title !== before) window.velmapKnown = Date.now();
  if (cj) {
    var r = cj.getBoundingClientRect();
    var dx = r.left + r.width / 2 - (image.left + (x + 3000) / 6000 * image.width);
    var dy = r.top + r.height / 2 - (image.top + (3000 - y) / 6000 * image.height);
    if (Math.abs(dx) <= 1.5 && Math.abs(dy) <= 1.5) { window.velmapArrived = Date.now(); return; }
  }
  requestAnimationFrame(look);
}
requestAnimationFrame(look);
"""


def marker_latency(standin, driver, moves=50):
    """Milliseconds from a move in the game to CJ's icon drawn at the new place, for moves of a
    car's length that the page glides."""
    start = standin.player()
    latencies = []
    known = []
    for i in range(moves):
        x = start[0] + 20.0 * (i + 1)
        y = start[1] + (10.0 if i % 2 else -10.0)
        driver.execute_script(WATCH_SCRIPT, x, y)
        sent = time.time() * 1000.0
        assert standin.command("move {} {} {}".format(x, y, start[2])) == "ok"
        arrived = wait(driver, 5, lambda: driver.execute_script("return window.velmapArrived;"),
                       "CJ at ({}, {})".format(x, y))
        latencies.append(arrived - sent)
        known.append(driver.execute_script("return window.velmapKnown;") - sent)
        time.sleep(0.05 + 0.1 * (i % 7) / 7)  # moves at every phase of the server's reads
    def figures(values):
        values.sort()
        return statistics.median(values), values[int(round(0.95 * (len(values) - 1)))]
    return figures(latencies), figures(known)


def wait(driver, seconds, condition, what):
    try:
        return WebDriverWait(driver, seconds, poll_frequency=0.05).until(lambda d: condition())
    except TimeoutException:
        raise AssertionError("timed out waiting for " + what)


def banner(driver):
    return driver.find_element(By.ID, "banner").text


ASK_FOR_ADDRESS = "No valid access token: open the address that velmap-serve printed"


def check_token(port, token, url, driver, expected):
    # The token leaves the address bar and the history for the page's own storage.
    assert driver.current_url == "http://127.0.0.1:{}/".format(port), driver.current_url
    assert driver.execute_script("return localStorage.getItem('velmap-token')") == token

    # A later visit without it uses the stored one.
    driver.get("http://127.0.0.1:{}/".format(port))
    wait(driver, 20, lambda: expected[0] in marker_titles(driver) or marker_titles(driver),
         "the map after a reload")
    zoom_in(driver, 3)
    wait(driver, 20, lambda: sorted(marker_titles(driver)) == expected, "the map after a reload")
    print("reloaded without the token:", len(marker_titles(driver)), "markers")

    # The attack: a page of another local port in the same browser.
    attack = AttackServer(port)
    try:
        driver.get("http://127.0.0.1:{}/".format(attack.port))
        wait(driver, 10, lambda: driver.execute_script(
            "return window.report && report.state !== null && report.live !== null"),
            "the attack page's report")
        report = driver.execute_script("return window.report")
    finally:
        attack.stop()
    print("attack page:", report)
    assert token not in json.dumps(report), report
    assert "items" not in json.dumps(report), report
    assert report["liveData"] == "", report

    # Without a token and with a wrong one the banner sends the user to the printed address.
    driver.get("http://127.0.0.1:{}/".format(port))
    driver.execute_script("localStorage.clear()")
    driver.get("http://127.0.0.1:{}/".format(port))
    wait(driver, 5, lambda: banner(driver) == ASK_FOR_ADDRESS, "the banner without a token")
    driver.get("http://127.0.0.1:{}/?token={}".format(port, "f" * 32))
    wait(driver, 10, lambda: banner(driver) == ASK_FOR_ADDRESS, "the banner for a wrong token")
    assert marker_titles(driver) == [], marker_titles(driver)
    driver.get(url)
    wait(driver, 20, lambda: marker_titles(driver), "the map again")
    zoom_in(driver, 3)
    wait(driver, 20, lambda: sorted(marker_titles(driver)) == expected, "the map again")


def map_shown(driver):
    return driver.execute_script(
        "var m = document.querySelector('img.leaflet-image-layer');"
        "return m !== null && m.complete && m.naturalWidth > 0;")


# Every file of the page and the status it came with, as the browser saw them.
PAGE_FILES = ["app.js", "style.css", "leaflet/leaflet.js", "leaflet/leaflet.css",
              "leaflet/leaflet.markercluster.js", "leaflet/MarkerCluster.css"]


def file_statuses(driver):
    return driver.execute_script(
        "var got = {};"
        "performance.getEntriesByType('navigation').concat("
        "  performance.getEntriesByType('resource')).forEach(function (e) {"
        "  got[new URL(e.name).pathname.slice(1)] = e.responseStatus; });"
        "return got;")


def check_more_browsers(args, url, driver, expected):
    # A phone, a tablet and a laptop beside the first, each a browser of its own that opens
    # several connections for the page's files and keeps them and its live feed open: each gets
    # the whole page.
    others = []
    try:
        for n in range(3):
            other = browser(os.path.join(args.work, "profile-{}".format(n)))
            others.append(other)
            other.get(url)
            wait(other, 60, lambda: map_shown(other) and marker_titles(other),
                 "the page in browser {}".format(n + 2))
            statuses = file_statuses(other)
            for name in [""] + PAGE_FILES:
                assert statuses.get(name) == 200, (n + 2, name, statuses)
            zoom_in(other, 3)
            wait(other, 60, lambda: sorted(marker_titles(other)) == expected,
                 "every marker in browser {}".format(n + 2))
        for other in others + [driver]:
            assert sorted(marker_titles(other)) == expected
        print("four browsers show the whole page")
    finally:
        for other in others:
            other.quit()


# Keeps the page's WebSockets where the test sees them, from before the page's own script runs.
KEEP_SOCKETS = """
(function () {
  var Native = window.WebSocket;
  window.velmapSockets = [];
  window.WebSocket = function (url, protocols) {
    var socket = protocols === undefined ? new Native(url) : new Native(url, protocols);
    window.velmapSockets.push(socket);
    return socket;
  };
  window.WebSocket.prototype = Native.prototype;
  ['CONNECTING', 'OPEN', 'CLOSING', 'CLOSED'].forEach(function (k) {
    window.WebSocket[k] = Native[k];
  });
})();
"""


def check(args, standin, port, token, url, driver):
    state = fetch_state(port, token)
    expected = sorted([item["title"] for item in state["items"]] + [state["player"]["title"]])
    assert len(state["items"]) > 5, state
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": KEEP_SOCKETS})
    driver.get(url)
    wait(driver, 10, lambda: driver.execute_script(
        "var m = document.querySelector('img.leaflet-image-layer');"
        "return m !== null && m.complete && m.naturalWidth > 0;"), "the map image")
    wait(driver, 20, lambda: state["player"]["title"] in marker_titles(driver), "CJ's marker")
    # Zoomed in, no marker stands in a cluster.
    zoom_in(driver, 3)
    wait(driver, 20, lambda: sorted(marker_titles(driver)) == expected,
         "one marker per item: {} vs {}".format(expected, sorted(marker_titles(driver))))
    print("markers:", len(expected))
    # The browser offers permessage-deflate by itself and the server takes it.
    extensions = driver.execute_script(
        "return window.velmapSockets.map(function (s) { return s.extensions; });")
    assert extensions and extensions[-1].startswith("permessage-deflate"), extensions
    print("the feed's extensions:", extensions[-1])
    check_token(port, token, url, driver, expected)
    check_more_browsers(args, url, driver, expected)

    # CJ follows a move within 2 s.
    assert standin.command("move 300 900 14.5") == "ok"
    moved = time.monotonic()
    wait(driver, 2, lambda: "CJ #0 at (300/900/14)" in marker_titles(driver), "CJ's move")
    print("CJ's marker moved after {:.2f} s".format(time.monotonic() - moved))
    (median, p95), (known_median, known_p95) = marker_latency(standin, driver)
    print("CJ's marker at his new place after a move: median {:.0f} ms, 95th percentile {:.0f} ms "
          "(50 moves; the page knew the place after {:.0f} ms and {:.0f} ms)".format(
              median, p95, known_median, known_p95))
    assert standin.command("move 300 900 14.5") == "ok"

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
    box = layer_box(driver, "snapshots (")
    box.click()
    wait(driver, 5, lambda: not any(t.startswith("snapshot #") for t in marker_titles(driver)),
         "snapshots hidden")
    assert any(t.startswith("tag #") for t in marker_titles(driver))
    layer_box(driver, "snapshots (").click()
    wait(driver, 5, lambda: any(t.startswith("snapshot #") for t in marker_titles(driver)),
         "snapshots shown again")

    tag = next(item for item in state["items"] if item["kind"] == "tag")
    # While CJ is inside or the game paused, the desktop's reason instead of the question, and
    # CJ stays where he is.
    for on, off, status, reason in (
            ("area 3", "area 0", "CJ is inside", "no teleport while CJ is inside"),
            ("pause user", "pause off", "game paused", "no teleport while the game is paused")):
        assert standin.command(on) == "ok"
        wait(driver, 5, lambda: banner(driver) == status, "the status " + status)
        before = standin.player()
        marker = driver.find_element(By.CSS_SELECTOR,
                                     '.leaflet-marker-icon[title="{}"]'.format(tag["title"]))
        driver.execute_script("arguments[0].click();", marker)
        button = wait(driver, 5, lambda: driver.find_element(By.CSS_SELECTOR, ".velmap-teleport"),
                      "the popup's teleport button")
        driver.execute_script("arguments[0].click();", button)
        refusal = tag["title"] + "; " + reason
        wait(driver, 5, lambda: driver.find_element(By.CSS_SELECTOR, ".velmap-outcome")
             .get_attribute("textContent") == refusal, "the refusal")
        try:
            driver.switch_to.alert
            raise AssertionError("a question while the teleport is refused")
        except NoAlertPresentException:
            pass
        assert standin.player() == before, (standin.player(), before)
        print("refused:", refusal)
        driver.execute_script("document.querySelector('.leaflet-popup-close-button').click();")
        assert standin.command(off) == "ok"
        wait(driver, 5, lambda: banner(driver) == "", "the status gone")

    # Teleport: the popup's button asks the desktop's question; accepted, the player moves.
    marker = driver.find_element(By.CSS_SELECTOR,
                                 '.leaflet-marker-icon[title="{}"]'.format(tag["title"]))
    driver.execute_script("arguments[0].click();", marker)
    button = wait(driver, 5, lambda: driver.find_element(By.CSS_SELECTOR, ".velmap-teleport"),
                  "the popup's teleport button")
    # After the moves the tag may lie outside the visible map, where .text reads nothing.
    popup = driver.find_element(By.CSS_SELECTOR, ".velmap-popup p").get_attribute("textContent")
    assert popup == tag["title"], popup
    assert button.get_attribute("textContent") == "Teleport here", button.text
    driver.execute_script("arguments[0].click();", button)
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
    wait(driver, 10, lambda: banner(driver) == "GTA:SA NOT running?!", "the not-running banner")
    print("banner:", banner(driver))


def size(driver, element):
    r = driver.execute_script("var r = arguments[0].getBoundingClientRect();"
                              "return [r.width, r.height];", element)
    return min(r)


def image_width(driver):
    return driver.execute_script(
        "return document.querySelector('img.leaflet-image-layer').getBoundingClientRect().width;")


def on_screen(driver, selector):
    """The elements that lie wholly on the screen, clear of the controls, as places."""
    return driver.execute_script("""
        return Array.from(document.querySelectorAll(arguments[0])).map(function (e) {
          var r = e.getBoundingClientRect();
          var x = r.left + r.width / 2, y = r.top + r.height / 2;
          // What a tap there meets: the element, not a control above it.
          var hit = document.elementFromPoint(x, y);
          return {title: e.title, x: x, y: y, w: r.width, h: r.height,
                  clear: hit !== null && e.contains(hit)};
        }).filter(function (p) {
          return p.clear && p.x > 30 && p.x < window.innerWidth - 30 && p.y > 160 &&
                 p.y < window.innerHeight - 60;
        });""", selector)


def tap_at(driver, place):
    actions = ActionBuilder(driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
    actions.pointer_action.move_to_location(int(place["x"]), int(place["y"])).pointer_down()
    actions.pointer_action.pointer_up()
    actions.perform()


def tap_until(driver, place, condition, what, taps=3):
    # A collect in the demo may redraw the clusters under the finger, and a busy machine's
    # software rendering may drop a tap: a tap that brought nothing is tried again where place()
    # then says, a few times at most.
    for tap in range(taps):
        tap_at(driver, place())
        try:
            return wait(driver, 5, condition, what)
        except AssertionError:
            if tap == taps - 1:
                raise


def stop_following(driver):
    # The demo drives on, and a view that follows him is repainted whole with every frame of his
    # glide: more than the emulated phone's software rendering keeps up with on a busy machine.
    driver.execute_script("var f = document.getElementById('follow'); if (f.checked) f.click();")


def check_phone(driver, url):
    driver.get(url)
    stop_following(driver)
    assert driver.execute_script("return window.innerWidth;") == 390
    assert driver.execute_script("return window.devicePixelRatio;") == 3
    wait(driver, 20, lambda: driver.find_elements(By.CSS_SELECTOR, ".velmap-cluster"),
         "clusters at full view")
    # Read in one script: a collect in the demo rebuilds the clusters between calls.
    counts = [int(n) for n in driver.execute_script(
        "return Array.from(document.querySelectorAll('.velmap-cluster'))"
        ".map(function (c) { return c.textContent; });")]
    assert all(n >= 2 for n in counts), counts
    print("clusters at full view:", len(counts), "holding", sum(counts), "items")

    # The layer control is folded behind its button; the status bar lies along the bottom edge.
    control = driver.find_element(By.CSS_SELECTOR, ".leaflet-control-layers")
    assert "leaflet-control-layers-expanded" not in control.get_attribute("class")
    assert not driver.find_element(By.CSS_SELECTOR, ".leaflet-control-layers-list").is_displayed()
    bottom = driver.execute_script(
        "return [document.getElementById('bar').getBoundingClientRect().bottom,"
        " window.innerHeight];")
    assert abs(bottom[0] - bottom[1]) <= 1, bottom

    targets = [".leaflet-control-zoom-in", ".leaflet-control-zoom-out",
               ".leaflet-control-layers-toggle", ".velmap-follow label", ".velmap-sound label",
               ".velmap-cluster",
               '.leaflet-marker-icon[title^="CJ #"]']
    # Measured in one script: the demo's updates replace markers and clusters between calls.
    for selector in targets:
        sizes = driver.execute_script(
            "return Array.from(document.querySelectorAll(arguments[0])).map(function (e) {"
            " var r = e.getBoundingClientRect(); return Math.min(r.width, r.height); });",
            selector)
        small = [s for s in sizes if s < 40]
        assert not small, (selector, small)

    # A tap on a cluster zooms in, or spreads its markers out where they lie too close for
    # that; a few more reach single markers. The demo collects as it drives, so the clusters are
    # redrawn at any time: taps go to places, not elements.
    single = ".velmap-icon[title]:not([title^='CJ #'])"
    for _ in range(6):
        singles = on_screen(driver, single)
        if singles:
            break
        before = image_width(driver)
        tap_until(driver, lambda: on_screen(driver, ".velmap-cluster")[0],
                  lambda: image_width(driver) > before * 1.5 or on_screen(driver, single),
                  "the zoom after a tap")
        time.sleep(0.6)
    assert singles, "no single marker after six taps"
    marker = singles[0]
    assert min(marker["w"], marker["h"]) >= 40, marker
    popup = tap_until(driver, lambda: marker,
                      lambda: driver.find_element(By.CSS_SELECTOR, ".velmap-popup p"),
                      "the marker's popup")
    assert popup.text == marker["title"], (popup.text, marker["title"])
    close = driver.find_element(By.CSS_SELECTOR, ".leaflet-popup-close-button")
    assert size(driver, close) >= 40, size(driver, close)
    print("phone: tapped", popup.text)


def screenshot(args, url, driver, device=""):
    driver.get(url)
    wait(driver, 20, lambda: len(marker_titles(driver)) > 0, "CJ on the map")
    time.sleep(3)  # a little trail behind CJ
    if device == "phone":
        # Zoomed in a little, where the clusters begin to part, around CJ.
        zoom_in(driver, 1)
        time.sleep(1)
    root, ext = os.path.splitext(args.screenshot)
    path = root + "-" + device + ext if device else args.screenshot
    driver.save_screenshot(path)
    print("saved", path)


def main():
    args = session_arguments("--screenshot")

    options = ["--allow-teleport", "--images", args.images]
    with PageSession(args.serve, args.standin, "demo" if args.screenshot else "basic", options,
                     "velmap-browser-") as session:
        args.work = session.work
        url, driver = session.url, session.driver
        if args.screenshot:
            screenshot(args, url, driver)
        else:
            check(args, session.standin, session.port, session.token, url, driver)
            session.new_standin("demo")
        driver = session.new_browser("phone", phone=True)
        if args.screenshot:
            screenshot(args, url, driver, "phone")
            screenshot(args, url, session.new_browser("tablet", screen=TABLET), "tablet")
        else:
            check_phone(driver, url)
        session.check_server()
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
