#!/usr/bin/env python3
"""The hunt on velmap-serve's page, in Debian's headless Chromium beside the stand-in game.

The route layer: its line from CJ through every stop of the kinds shown, the next stop ringed
and the desktop's words in the bar; a hidden kind leaves the route, a collect takes its stop out
of the line, and unticked the route goes. The sound toggle: it makes the audio context, the
ticks are laid out at the rule's spacing and pitch for the distances the stand-in sets, silent
beyond the range, a tone on the item and the chime after a collect; each tick panned to where the
item lies from the camera the stand-in turns, a fifth lower behind, an octave partial on course,
and none while the game is paused or in a cutscene; each tick vibrates, the
context resumes by itself after it was suspended. The game's situation: the camera's wedge and
CJ's pointer turned as the stand-in turns them, the wedge gone for a view straight down and the
same size at every zoom; CJ dimmed inside, "CJ is inside" and "game paused" in the status; the
items of cities not open yet dimmed and counted as locked, and back when the stat rises. On an emulated phone that can't vibrate: the
"next" line in the bottom bar, the toggle a finger's size, and the page says once that it can't
vibrate. Autoplay is allowed by flag, as a tap would.
"""
import math
import os
import re
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_session  # noqa: E402
from browser_test import layer_box, marker_titles, wait  # noqa: E402
from page_session import PageSession, fetch_state  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

# hunt/CueRule's rule, as the page plays it.
RANGE = 150.0


def interval(distance):
    return 0.15 + 0.85 * distance / RANGE


def pitch(distance):
    return 1400.0 - 700.0 * distance / RANGE


def browser(profile, phone=False):
    # Autoplay allowed, as a tap would; the phone an iPhone, which can't vibrate.
    driver = page_session.browser(profile, phone, user_agent=page_session.IPHONE,
                                  arguments=["--autoplay-policy=no-user-gesture-required"])
    # Every vibration counted; the phone, as an iPhone, has none.
    source = ("delete Navigator.prototype.vibrate;" if phone else
              "window.velmapVibrations = 0;"
              "const vibrate = Navigator.prototype.vibrate;"
              "Navigator.prototype.vibrate = function (p) {"
              " window.velmapVibrations += 1; return vibrate.call(this, p); };")
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": source})
    return driver


def next_text(driver):
    return driver.execute_script(
        "var n = document.getElementById('next'); return n.hidden ? '' : n.textContent;")


# The route's line as drawn: the vertices of its strong and faint paths and the ring's centre,
# taken back from the screen to world units by the map image's place, and the size of a pixel.
ROUTE_SCRIPT = """
var image = document.querySelector('img.leaflet-image-layer').getBoundingClientRect();
function world(x, y) {
  return [(x - image.left) / image.width * 6000 - 3000, 3000 - (y - image.top) / image.height * 6000];
}
function vertices(selector) {
  var path = document.querySelector(selector);
  if (!path) return [];
  var svg = path.ownerSVGElement, box = svg.getBoundingClientRect();
  var view = svg.getAttribute('viewBox').split(' ').map(Number);
  var numbers = (path.getAttribute('d') || '').match(/-?[0-9.]+/g) || [];
  var out = [];
  for (var i = 0; i + 1 < numbers.length; i += 2)
    out.push(world(box.left + (Number(numbers[i]) - view[0]) * box.width / view[2],
                   box.top + (Number(numbers[i + 1]) - view[1]) * box.height / view[3]));
  return out;
}
var ring = document.querySelector('path.velmap-next-ring');
var r = ring && ring.getAttribute('d') !== 'M0 0' ? ring.getBoundingClientRect() : null;
return {strong: vertices('path.velmap-route-strong'), faint: vertices('path.velmap-route-faint'),
        ring: r ? world(r.left + r.width / 2, r.top + r.height / 2) : null,
        pixel: 6000 / image.width};
"""


def route_titles(driver, state):
    """The titles of the places the line passes, in its order, CJ's first, and the ring's; None
    when a vertex lies on no item. The faint part begins at the strong part's last stop."""
    drawn = driver.execute_script(ROUTE_SCRIPT)
    places = [(state["player"]["title"], state["player"])] + [(i["title"], i) for i in state["items"]]
    tolerance = 1.5 * drawn["pixel"]

    def title(point):
        hits = [t for t, p in places
                if point and abs(p["x"] - point[0]) <= tolerance and abs(p["y"] - point[1]) <= tolerance]
        return hits[0] if len(hits) == 1 else None

    strong, faint = drawn["strong"], drawn["faint"]
    if faint:
        if len(strong) != 6 or title(strong[-1]) is None or title(strong[-1]) != title(faint[0]):
            return None, None
        faint = faint[1:]
    titles = [title(vertex) for vertex in strong + faint]
    return (None if None in titles else titles), title(drawn["ring"])


def check_route(driver, standin, port, token):
    state = fetch_state(port, token)
    titles = {(item["kind"], item["number"]): item["title"] for item in state["items"]}
    cj = state["player"]["title"]

    def check_line(kinds):
        stops = sorted(t for (kind, _), t in titles.items() if kind in kinds)
        text = "route: {} to find, ".format(len(stops))
        wait(driver, 10, lambda: next_text(driver).startswith(text),
             "the next line for {}: {}".format(kinds, next_text(driver)))
        drawn = [None, None]
        now = fetch_state(port, token)

        def complete():
            drawn[:] = route_titles(driver, now)
            return drawn[0] is not None and len(drawn[0]) == len(stops) + 1
        wait(driver, 10, complete, "the line through every stop of {}: {}".format(
            kinds, route_titles(driver, now)))
        line, ring = drawn
        # From CJ through every stop once; the first stop is ringed and named in the bar.
        assert line[0] == cj, line
        assert sorted(line[1:]) == stops, line
        found = re.fullmatch(r"route: \d+ to find, [0-9.]+ k?m; next (.*), [0-9.]+ k?m away",
                             next_text(driver))
        assert found and found.group(1) == line[1], (next_text(driver), line[1])
        assert ring == line[1], (ring, line)
        return line

    every = {"tag", "snapshot", "horseshoe", "oyster", "jump"}
    assert next_text(driver) == ""
    layer_box(driver, "route").click()
    line = check_line(every)
    print("route:", next_text(driver))
    print("route's line:", len(line) - 1, "stops")

    # A kind hidden: the page connects again naming the others, and their route is drawn.
    layer_box(driver, "jumps").click()
    check_line(every - {"jump"})
    layer_box(driver, "jumps").click()
    line = check_line(every)

    # The next stop collected: the line goes on without it.
    first = next(key for key, title in titles.items() if title == line[1])
    assert standin.command("collect {} {}".format(*first)) == "ok"
    collected = titles.pop(first)
    line = check_line(every)
    assert collected not in line, line
    print("after collecting {} #{}:".format(*first), next_text(driver))

    layer_box(driver, "route").click()
    wait(driver, 5, lambda: next_text(driver) == "" and
         not driver.execute_script(ROUTE_SCRIPT)["strong"], "the route gone")


def place_beside(state, distance):
    """A place `distance` units east of an item that no other item comes near, and the item."""
    items = state["items"]
    for item in items:
        at = (item["x"] + distance, item["y"], item["z"])
        others = [((o["x"] - at[0]) ** 2 + (o["y"] - at[1]) ** 2 + (o["z"] - at[2]) ** 2) ** 0.5
                  for o in items if o is not item]
        if all(d > distance + 40 and d > RANGE + 20 for d in others):
            return at, item
    raise AssertionError("no item stands alone")


def starts(driver, what):
    return driver.execute_script(
        "var what = arguments[0];"
        "return window.velmapCueStarts.filter(function (s) { return s.what === what; });",
        what)


def check_sound(driver, standin, port, token):
    assert driver.execute_script("return window.velmapAudio === undefined")
    driver.find_element(By.ID, "sound").click()
    wait(driver, 5, lambda: driver.execute_script(
        "return window.velmapAudio !== undefined && velmapAudio.state === 'running'"),
        "the audio context running")
    state = fetch_state(port, token)

    # Ticks at the rule's spacing and pitch; each vibrates.
    for distance in (75.0, 30.0):
        at, item = place_beside(state, distance)
        assert standin.command("move {} {} {}".format(*at)) == "ok"
        time.sleep(1.0)
        driver.execute_script("window.velmapCueStarts = []; window.velmapVibrations = 0;")
        time.sleep(3.5)
        ticks = starts(driver, "tick")
        assert len(ticks) >= 4, ticks
        spacing = [b["at"] - a["at"] for a, b in zip(ticks, ticks[1:])]
        measured = statistics.median(spacing)
        print("distance {:.0f}: {} ticks {:.4f} s apart (rule {:.4f} s), {:.1f} Hz (rule {:.1f})"
              .format(distance, len(ticks), measured, interval(distance), ticks[0]["pitch"],
                      pitch(distance)))
        assert all(abs(s - interval(distance)) < 0.005 for s in spacing), spacing
        assert all(abs(t["pitch"] - pitch(distance)) < 1.0 for t in ticks), ticks
        vibrations = driver.execute_script("return window.velmapVibrations;")
        assert abs(vibrations - len(ticks)) <= 2, (vibrations, len(ticks))

    check_direction(driver, standin, state)

    # Beyond the range: silence.
    at, item = place_beside(state, RANGE + 10)
    assert standin.command("move {} {} {}".format(*at)) == "ok"
    time.sleep(1.0)
    driver.execute_script("window.velmapCueStarts = [];")
    time.sleep(2.0)
    assert starts(driver, "tick") == [], starts(driver, "tick")

    # On the item a steady tone; collected, the chime's two notes.
    at, item = place_beside(state, 2.0)
    driver.execute_script("window.velmapCueStarts = [];")
    assert standin.command("move {} {} {}".format(*at)) == "ok"
    wait(driver, 5, lambda: starts(driver, "tone"), "the tone")
    assert abs(starts(driver, "tone")[0]["pitch"] - pitch(2.0)) < 1.0, starts(driver, "tone")
    assert standin.command("collect {} {}".format(item["kind"], item["number"])) == "ok"
    wait(driver, 5, lambda: len(starts(driver, "chime")) == 2, "the chime")
    low, high = starts(driver, "chime")
    assert (low["pitch"], high["pitch"]) == (1568, 2093), (low, high)
    assert abs(high["at"] - low["at"] - 0.12) < 0.001, (low, high)
    print("chime after collecting {} #{}".format(item["kind"], item["number"]))

    # A locked screen suspends the context; it comes back by itself.
    driver.execute_script("velmapAudio.suspend();")
    wait(driver, 5, lambda: driver.execute_script("return velmapAudio.state") == "running",
         "the audio context back")

    driver.find_element(By.ID, "sound").click()
    time.sleep(0.5)
    driver.execute_script("window.velmapCueStarts = [];")
    at, item = place_beside(fetch_state(port, token), 30.0)
    assert standin.command("move {} {} {}".format(*at)) == "ok"
    time.sleep(1.5)
    assert starts(driver, "tick") == [], "ticks with the sound off"


# hunt/CueDirection's rule, as the page plays it: the pan sin θ of the target's angle from the
# view, a fifth lower behind, the octave partial on course.
BEHIND_BEYOND = 125.0
ON_AXIS = 15.0


def check_direction(driver, standin, state):
    """The camera turned by the stand-in: each tick's pan, pitch and partial from the view."""
    distance = 50.0
    at, item = place_beside(state, distance)  # CJ east of the item: it lies at bearing 270
    assert standin.command("move {} {} {}".format(*at)) == "ok"
    cases = (("ahead", 270), ("90 degrees right", 180), ("90 degrees left", 0), ("behind", 90),
             ("10 degrees right", 260), ("20 degrees right", 250))
    for name, view in cases:
        assert standin.command("view {}".format(view)) == "ok"
        time.sleep(1.0)
        driver.execute_script("window.velmapCueStarts = [];")
        time.sleep(1.5)
        ticks = starts(driver, "tick")
        assert len(ticks) >= 2, (name, ticks)
        theta = (270 - view + 180) % 360 - 180
        if theta == -180:
            theta = 180
        behind = abs(theta) > BEHIND_BEYOND
        on_course = abs(theta) <= ON_AXIS
        want_pan = math.sin(math.radians(theta))
        want_pitch = pitch(distance) * (2.0 / 3.0 if behind else 1.0)
        print("{} ({:.0f} degrees): pan {:.3f} (rule {:.3f}), {:.1f} Hz (rule {:.1f}), partial {}"
              " (rule {})".format(name, theta, ticks[-1]["pan"], want_pan, ticks[-1]["pitch"],
                                  want_pitch, ticks[-1]["partial"], on_course))
        for tick in ticks:
            assert abs(tick["pan"] - want_pan) < 1e-3, (name, tick)
            assert abs(tick["pitch"] - want_pitch) < 1.0, (name, tick)
            assert tick["partial"] == on_course, (name, tick)

    # Paused, or with CJ in a cutscene, nothing; and back again once he plays.
    for pause, resume in (("pause user", "pause off"), ("scene on", "scene off")):
        assert standin.command(pause) == "ok"
        time.sleep(1.0)
        driver.execute_script("window.velmapCueStarts = [];")
        time.sleep(1.5)
        assert starts(driver, "tick") == [], (pause, starts(driver, "tick"))
        assert standin.command(resume) == "ok"
        wait(driver, 5, lambda: starts(driver, "tick"), "ticks after " + resume)
    # The camera straight down names no bearing: centred, as before.
    assert standin.command("view 0 0 -1") == "ok"
    time.sleep(1.0)
    driver.execute_script("window.velmapCueStarts = [];")
    time.sleep(1.5)
    ticks = starts(driver, "tick")
    assert ticks and all(t["pan"] == 0 and not t["partial"] for t in ticks), ticks
    assert all(abs(t["pitch"] - pitch(distance)) < 1.0 for t in ticks), ticks
    assert standin.command("view 0") == "ok"


# CJ's icon, the camera's wedge and his pointer as drawn: each one's centre on the screen, the
# wedge's and pointer's only while shown; the icon's opacity.
VIEW_SCRIPT = """
function place(e) {
  var r = e.getBoundingClientRect();
  return [r.left + r.width / 2, r.top + r.height / 2, r.width];
}
function shown(selector) {
  var svg = document.querySelector('.velmap-view ' + selector);
  return svg && svg.style.display !== 'none' ? place(svg.querySelector('path')) : null;
}
var cj = document.querySelector('.leaflet-marker-icon[title^="CJ #"]');
return {cj: cj ? place(cj) : null, opacity: cj ? cj.style.opacity : null,
        wedge: shown('.velmap-wedge'), pointer: shown('.velmap-pointer')};
"""


def bearing_of(drawn, part):
    """The compass bearing from CJ's icon to the part's centre on the screen; None when hidden."""
    if drawn[part] is None or drawn["cj"] is None:
        return None
    dx = drawn[part][0] - drawn["cj"][0]
    dy = drawn[part][1] - drawn["cj"][1]
    return math.degrees(math.atan2(dx, -dy)) % 360


def near_bearing(got, want, within=15.0):
    return got is not None and abs((got - want + 180.0) % 360.0 - 180.0) <= within


def banner_text(driver):
    return driver.execute_script(
        "var b = document.getElementById('banner');"
        "return b.hidden ? '' : b.textContent + (b.classList.contains('velmap-situation') ? '' : ' (alarm)');")


# Every item's marker as drawn: its title and whether it is dimmed.
DIMMED_SCRIPT = """
return Array.from(document.querySelectorAll('.velmap-icon[title]'))
  .filter(function (m) { return m.title.indexOf('CJ #') !== 0; })
  .map(function (m) { return [m.title, m.style.opacity === '0.5']; });
"""


def layer_labels(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('.leaflet-control-layers-overlays label'))"
        ".map(function (l) { return l.textContent.trim(); });")


def check_situation(driver, standin, port, token):
    # Near enough that no item stands in a cluster.
    for _ in range(8):
        if not driver.find_elements(By.CSS_SELECTOR, ".velmap-cluster"):
            break
        driver.find_element(By.CSS_SELECTOR, ".leaflet-control-zoom-in").click()
        time.sleep(0.4)
    assert not driver.find_elements(By.CSS_SELECTOR, ".velmap-cluster")

    # The wedge turns with the camera, the pointer with CJ; a view straight down draws no wedge.
    drawn = lambda: driver.execute_script(VIEW_SCRIPT)  # noqa: E731
    cases = [("view 90", "wedge", 90.0), ("view 180", "wedge", 180.0),
             ("view 244", "wedge", 244.0), ("heading 135", "pointer", 135.0),
             ("heading 300", "pointer", 300.0), ("view 0 0 -1", "wedge", None)]
    for command, part, want in cases:
        assert standin.command(command) == "ok"
        wait(driver, 5, lambda: near_bearing(bearing_of(drawn(), part), want) if want is not None
             else drawn()[part] is None, "{}: the {} at {}: {}".format(command, part, want, drawn()))
    assert near_bearing(bearing_of(drawn(), "pointer"), 300.0), drawn()
    print("wedge and pointer follow the camera and CJ:", drawn())
    # The same size on the screen at every zoom: its reach in the world shrinks as the map zooms in.
    assert standin.command("view 45") == "ok"
    wait(driver, 5, lambda: drawn()["wedge"] is not None, "the wedge again")
    width = drawn()["wedge"][2]
    driver.find_element(By.CSS_SELECTOR, ".leaflet-control-zoom-in").click()
    time.sleep(0.6)
    assert abs(drawn()["wedge"][2] - width) <= 1.0, (width, drawn())

    # Indoors CJ is dimmed; the status says what holds the aids back, calm, not as an alarm.
    steps = [("area 3", "CJ is inside", "0.5"), ("pause user", "CJ is inside; game paused", "0.5"),
             ("area 0", "game paused", "1"), ("pause off", "", "1"), ("menu on", "game paused", "1"),
             ("menu off", "", "1")]
    for command, text, opacity in steps:
        assert standin.command(command) == "ok"
        wait(driver, 5, lambda: banner_text(driver) == text and drawn()["opacity"] == opacity,
             "{}: the status {!r} and CJ's opacity {!r}: {!r} {!r}".format(
                 command, text, opacity, banner_text(driver), drawn()["opacity"]))
    print("statuses: CJ is inside, game paused")

    # Cities not open yet: their items dimmed, and counted in the layer control.
    for cities in (0, 1, 2):
        assert standin.command("cities {}".format(cities)) == "ok"
        state = {}

        def matches():
            state.update(fetch_state(port, token))
            if state["game"]["cities"] != cities:
                return False
            locked = {i["title"]: bool(i.get("locked")) for i in state["items"]}
            marks = dict(driver.execute_script(DIMMED_SCRIPT))
            return marks == locked
        wait(driver, 5, matches, "the dimmed markers at cities {}".format(cities))
        labels = layer_labels(driver)
        for kind in ("tag", "snapshot", "horseshoe", "oyster", "jump"):
            items = [i for i in state["items"] if i["kind"] == kind]
            locked = sum(1 for i in items if i.get("locked"))
            label = "{}s ({})".format(kind, len(items)) + (" ({} locked)".format(locked) if locked else "")
            assert label in labels, (label, labels)
        print("cities {}: {}".format(cities, [l for l in labels if "locked" in l]))
    assert not any("locked" in l for l in layer_labels(driver))


def check_phone(driver, url):
    driver.get(url)
    wait(driver, 20, lambda: driver.find_elements(By.CSS_SELECTOR, ".leaflet-marker-icon"),
         "the map")
    label = driver.execute_script(
        "var r = document.querySelector('.velmap-sound label').getBoundingClientRect();"
        "return Math.min(r.width, r.height);")
    assert label >= 40, label
    # No vibration: said once, not at every toggle.
    note = lambda: driver.execute_script(  # noqa: E731
        "var n = document.getElementById('note'); return n.hidden ? '' : n.textContent;")
    driver.find_element(By.ID, "sound").click()
    wait(driver, 2, lambda: note() == "This browser can't vibrate: the proximity cue is sound only.",
         "the note that the phone can't vibrate")
    driver.execute_script("document.getElementById('note').hidden = true;")
    driver.find_element(By.ID, "sound").click()
    driver.find_element(By.ID, "sound").click()
    time.sleep(0.5)
    assert note() == "", note()
    # The route's line in the bar along the bottom edge.
    driver.find_element(By.CSS_SELECTOR, ".leaflet-control-layers-toggle").click()
    layer_box(driver, "route").click()
    wait(driver, 10, lambda: next_text(driver).startswith("route: "), "the next line")
    place = driver.execute_script(
        "var n = document.getElementById('next').getBoundingClientRect();"
        "var b = document.getElementById('bar').getBoundingClientRect();"
        "return [n.bottom, b.bottom, window.innerHeight, n.width];")
    assert abs(place[1] - place[2]) <= 1 and place[0] <= place[1] + 1 and place[3] > 300, place
    print("phone:", next_text(driver))


def main():
    args = page_session.session_arguments()

    with PageSession(args.serve, args.standin, "basic", ["--images", args.images],
                     "velmap-hunt-browser-", open_browser=browser) as session:
        driver, standin, port, token = session.driver, session.standin, session.port, session.token
        driver.get(session.url)
        state = fetch_state(port, token)
        wait(driver, 20, lambda: state["player"]["title"] in marker_titles(driver), "CJ's marker")
        # The whole world in view, CJ where he is: only what is in view is drawn.
        driver.execute_script("document.getElementById('follow').click();")
        driver.find_element(By.CSS_SELECTOR, ".leaflet-control-zoom-out").click()
        time.sleep(0.5)
        check_route(driver, standin, port, token)
        check_sound(driver, standin, port, token)
        check_situation(driver, standin, port, token)
        driver = session.new_browser("phone", phone=True)
        check_phone(driver, session.url)
        session.check_server()
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
