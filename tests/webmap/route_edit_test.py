#!/usr/bin/env python3
"""The route's edits in the page, in Debian's headless Chromium: a hundred new orders as the
server's own edit code tells them (route_edit_cases), each applied by the page's function to the
order it holds, must give the server's order every time; a whole list where the server sends one.
A page that met an edit that does not fit is told so (null), so that it asks for the whole state.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_test import wait  # noqa: E402
from page_session import browser, start_server  # noqa: E402

REPLAY = """
const cases = arguments[0];
let route = cases.start;
const kinds = {moves: 0, span: 0, whole: 0};
for (let i = 0; i < cases.steps.length; ++i) {
  const step = cases.steps[i];
  if (step.edit === null) {
    route = step.route;
    kinds.whole += 1;
    continue;
  }
  kinds[step.edit.moves ? 'moves' : 'span'] += 1;
  const next = window.velmapApplyRouteEdit(route, step.edit);
  if (JSON.stringify(next) !== JSON.stringify(step.route))
    return {failed: i, what: step.what, got: next, kinds: kinds};
  route = next;
}
// Edits that can't fit the order held are refused, not half applied.
const refused = [
  window.velmapApplyRouteEdit([['tag', 1]], {moves: [[3, 0]], size: 1}),
  window.velmapApplyRouteEdit([['tag', 1]], {at: 0, cut: 2, put: [], size: 0}),
  window.velmapApplyRouteEdit([['tag', 1], ['tag', 2]], {at: 0, cut: 1, put: [], size: 2}),
].every((r) => r === null);
return {failed: -1, kinds: kinds, refused: refused};
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--serve", required=True)
    parser.add_argument("--cases", required=True)
    parser.add_argument("--images", required=True)
    args = parser.parse_args()

    cases = json.loads(subprocess.run([args.cases], check=True, capture_output=True,
                                      text=True).stdout)
    work = tempfile.mkdtemp(prefix="velmap-route-edit-")
    server = driver = None
    try:
        server, url, _, _ = start_server(args.serve, work, ["--images", args.images])
        driver = browser(os.path.join(work, "profile"))
        driver.get(url)
        wait(driver, 20, lambda: driver.execute_script(
            "return typeof window.velmapApplyRouteEdit === 'function';"), "the page's script")
        result = driver.execute_script(REPLAY, cases)
        kinds = result["kinds"]
        print("{} steps: {} as moves, {} as the changed span, {} whole".format(
            len(cases["steps"]), kinds["moves"], kinds["span"], kinds["whole"]))
        assert result["failed"] < 0, "step {} ({}) gave {}".format(
            result["failed"], result.get("what"), result.get("got"))
        assert len(cases["steps"]) == 100
        # Every form was met.
        assert min(kinds.values()) > 0, kinds
        assert result["refused"], "an edit that does not fit was applied"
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
