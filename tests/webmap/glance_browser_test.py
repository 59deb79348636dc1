#!/usr/bin/env python3
"""What the page shows at a glance, in Debian's headless Chromium beside the stand-in game, on an
emulated phone in portrait and a tablet in landscape.

The first view holds the whole world, also once CJ shows and the page follows him; following
keeps the zoom the player chose and CJ in the middle. CJ's icon is half as large again as an
item's and above every one. The layer control shows each kind's icon; in landscape it starts
folded and each status line takes one line. A tap on an item rings it until its popup closes. The
dark variant follows the browser's colour scheme. Beside the demo game with only Los Santos open,
a cluster whose items all lie in the closed cities is marked so, and none is once all are open.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_test import marker_titles, wait, zoom_in  # noqa: E402
from page_session import PHONE, TABLET, PageSession, session_arguments  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

# The map image's rectangle, the window's and the map's zoom.
VIEW_SCRIPT = """
var r = document.querySelector('img.leaflet-image-layer').getBoundingClientRect();
var m = document.getElementById('map').getBoundingClientRect();
return {left: r.left, top: r.top, right: r.right, bottom: r.bottom,
        width: m.width, height: m.height};
"""

CJ = '.leaflet-marker-icon[title^="CJ #"]'


def view(driver):
    return driver.execute_script(VIEW_SCRIPT)


def check_whole_world(driver, what):
    v = view(driver)
    # Leaflet places the image on whole pixels.
    assert v["left"] >= -1 and v["top"] >= -1, (what, v)
    assert v["right"] <= v["width"] + 1 and v["bottom"] <= v["height"] + 1, (what, v)
    # And fills the window along one side at least: the largest zoom step that holds it.
    assert max((v["right"] - v["left"]) / v["width"],
               (v["bottom"] - v["top"]) / v["height"]) > 0.55, (what, v)


def centre_of(driver, selector):
    return driver.execute_script(
        "var e = document.querySelector(arguments[0]); if (!e) return null;"
        "var r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2,"
        " r.width, r.height];", selector)


def image_width(driver):
    v = view(driver)
    return v["right"] - v["left"]


def check_follow(session, driver, name):
    """The whole world first, with follow on; zoomed in, a move keeps the zoom and CJ centred."""
    standin = session.standin
    assert standin.command("move 2500 -2500 10") == "ok"
    driver.get(session.url)
    wait(driver, 20, lambda: centre_of(driver, CJ), "CJ on the map")
    time.sleep(1)
    assert driver.execute_script("return document.getElementById('follow').checked;")
    check_whole_world(driver, name + ": the first view, following CJ in a corner")

    zoom_in(driver, 3)
    width = image_width(driver)
    for x, y in ((2400, -2400), (-300, 900), (0, 0)):
        assert standin.command("move {} {} 10".format(x, y)) == "ok"
        wait(driver, 5, lambda: "CJ #0 at ({}/{}/10)".format(x, y) in marker_titles(driver),
             "CJ at {} {}".format(x, y))
        time.sleep(0.5)
        assert abs(image_width(driver) - width) < 1, (name, "zoom changed", width,
                                                      image_width(driver))
        cx, cy, _, _ = centre_of(driver, CJ)
        v = view(driver)
        # In the middle unless the world's edge holds the view back; always on the screen.
        assert 0 <= cx <= v["width"] and 0 <= cy <= v["height"], (name, x, y, cx, cy)
        if (x, y) != (2400, -2400):
            assert abs(cx - v["width"] / 2) < 3 and abs(cy - v["height"] / 2) < 3, \
                (name, x, y, cx, cy, v)
    print(name + ": the whole world first; following keeps the zoom")


def check_icons(driver, name):
    """CJ above every item and half as large again; the legend's icons loaded."""
    sizes = driver.execute_script("""
        var cj = document.querySelector(arguments[0]);
        var items = Array.from(document.querySelectorAll('.velmap-icon[title]'))
          .filter(function (e) { return e !== cj; });
        function z(e) { return parseInt(getComputedStyle(e).zIndex, 10); }
        return {cj: cj.querySelector('img').getBoundingClientRect().width,
                item: items[0].querySelector('img').getBoundingClientRect().width,
                cjZ: z(cj), itemZ: Math.max.apply(null, items.map(z))};""", CJ)
    assert abs(sizes["cj"] / sizes["item"] - 1.5) < 0.05, (name, sizes)
    assert sizes["cjZ"] > sizes["itemZ"], (name, sizes)
    legend = driver.execute_script("""
        return Array.from(document.querySelectorAll(
            '.leaflet-control-layers-overlays label')).map(function (l) {
          var img = l.querySelector('img.velmap-legend');
          return [l.textContent.trim(), img ? img.getAttribute('src') : null,
                  img ? img.naturalWidth : 0];
        });""")
    for kind in ("tag", "snapshot", "horseshoe", "oyster", "jump"):
        entry = next(e for e in legend if e[0].startswith(kind + "s ("))
        assert entry[1] == "images/{}.png".format(kind) and entry[2] > 0, (name, entry)
    print(name + ": CJ on top at 1.5 times an item; the legend shows the kinds' icons")


def check_landscape(session, driver, name):
    """The layer control folded; each status on one line, however long."""
    control = driver.find_element(By.CSS_SELECTOR, ".leaflet-control-layers")
    assert "leaflet-control-layers-expanded" not in control.get_attribute("class"), name
    assert session.standin.command("area 3") == "ok"
    driver.execute_script("""
        var label = Array.from(document.querySelectorAll('.leaflet-control-layers-overlays label'))
          .find(function (l) { return l.textContent.trim() === 'route'; });
        label.querySelector('input').click();""")
    wait(driver, 10, lambda: driver.execute_script(
        "return !document.getElementById('next').hidden &&"
        " !document.getElementById('banner').hidden;"), "the route's line and the situation")
    lines = driver.execute_script("""
        return ['banner', 'next'].map(function (id) {
          var e = document.getElementById(id);
          var style = getComputedStyle(e);
          return [id, e.getBoundingClientRect().height, parseFloat(style.fontSize)];
        });""")
    for what, height, font in lines:
        # One line with its padding, not two.
        assert height < 2.2 * font, (name, what, height, font)
    assert session.standin.command("area 0") == "ok"
    print(name + ": the layer control folded, the status lines one line each:", lines)


def check_named_ring(driver, name):
    marker = driver.execute_script("""
        var cx = window.innerWidth / 2, cy = window.innerHeight / 2;
        var items = Array.from(document.querySelectorAll('.velmap-icon[title]'))
          .filter(function (e) { return !e.title.startsWith('CJ #'); })
          .map(function (e) { var r = e.getBoundingClientRect();
            return {title: e.title, x: r.left + r.width / 2, y: r.top + r.height / 2}; })
          .filter(function (p) { return p.x > 40 && p.x < window.innerWidth - 40 &&
                                        p.y > 120 && p.y < window.innerHeight - 80; });
        return items[0] || null;""")
    assert marker, (name, "no item on the screen")
    driver.execute_script(
        "document.querySelector('.leaflet-marker-icon[title=\"' + arguments[0] + '\"]').click();",
        marker["title"])
    wait(driver, 5, lambda: centre_of(driver, ".velmap-named-ring"), "the ring")
    # The popup moves the map to show itself: the ring goes along with its marker.
    time.sleep(0.6)
    ring = centre_of(driver, ".velmap-named-ring")
    icon = centre_of(driver, '.leaflet-marker-icon[title="{}"]'.format(marker["title"]))
    assert abs(ring[0] - icon[0]) < 2 and abs(ring[1] - icon[1]) < 2, (name, ring, icon)
    assert ring[2] > icon[2] * 0.8, (name, "the ring inside the icon", ring, icon)
    driver.execute_script("document.querySelector('.leaflet-popup-close-button').click();")
    wait(driver, 5, lambda: not centre_of(driver, ".velmap-named-ring"), "the ring gone")
    print(name + ": a tap rings", marker["title"])


def colour_of(driver, selector, dark):
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
        "features": [{"name": "prefers-color-scheme", "value": "dark" if dark else "light"}]})
    rgb = driver.execute_script(
        "return getComputedStyle(document.querySelector(arguments[0])).backgroundColor;",
        selector)
    values = [float(v) for v in rgb[rgb.index("(") + 1:rgb.index(")")].split(",")[:3]]
    return sum(values) / 3 / 255


def check_dark(driver, name):
    for selector in (".leaflet-control-zoom-in", ".velmap-follow", ".leaflet-control-layers"):
        light = colour_of(driver, selector, False)
        dark = colour_of(driver, selector, True)
        assert light > 0.8 and dark < 0.3, (name, selector, light, dark)
    colour_of(driver, "body", False)
    print(name + ": the dark variant follows the colour scheme")


def locked_clusters(driver):
    return driver.execute_script("""
        var all = Array.from(document.querySelectorAll('.velmap-cluster'));
        return [all.length,
                all.filter(function (c) { return c.classList.contains('velmap-cluster-locked'); })
                  .map(function (c) { var r = c.getBoundingClientRect();
                    return [r.left + r.width / 2, r.top + r.height / 2]; })];""")


def check_locked_clusters(session, driver):
    """Only Los Santos open: the clusters of the other cities are marked locked, Los Santos' not;
    with every city open none is."""
    assert session.standin.command("cities 0") == "ok"
    driver.get(session.url)
    driver.execute_script("var f = document.getElementById('follow'); if (f.checked) f.click();")
    wait(driver, 20, lambda: locked_clusters(driver)[1], "locked clusters")
    count, locked = locked_clusters(driver)
    v = view(driver)

    def world(p):
        return ((p[0] - v["left"]) / (v["right"] - v["left"]) * 6000 - 3000,
                3000 - (p[1] - v["top"]) / (v["bottom"] - v["top"]) * 6000)
    places = [world(p) for p in locked]
    # Los Santos lies in the south-east, where the story begins: none of its clusters is locked.
    assert not any(x > 0 and y < -500 for x, y in places), places
    assert len(locked) < count, (count, locked)
    assert session.standin.command("cities 2") == "ok"
    wait(driver, 10, lambda: not locked_clusters(driver)[1] and locked_clusters(driver)[0],
         "no locked cluster once every city is open")
    print("locked clusters: {} of {} with Los Santos alone, none with all open".format(
        len(locked), count))


def main():
    args = session_arguments()

    options = ["--allow-teleport", "--images", args.images]
    with PageSession(args.serve, args.standin, "basic", options, "velmap-glance-") as session:
        for name, screen in (("phone", PHONE), ("tablet", TABLET)):
            driver = session.new_browser(name, screen=screen)
            check_follow(session, driver, name)
            check_icons(driver, name)
            if name == "tablet":
                check_landscape(session, driver, name)
            check_named_ring(driver, name)
            check_dark(driver, name)
        session.new_standin("demo")
        check_locked_clusters(session, session.new_browser("clusters", screen=TABLET))
        session.check_server()
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
