#!/usr/bin/python3
"""The docs check itself, on a small tree of docs, manual pages and stand-in programs whose
--help is known: each case adds one line and must meet the failure it names, or none."""

import json
import os
import stat
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import docs_check  # noqa: E402

HELP = {
    "velmap": "Usage: velmap\n\nOptions:\n  -h, --help     show this help\n  --sound        sound\n"
              "  --cue-range N  the range\n",
    "velmap-serve": "Options:\n  --listen ADDRESS   address\n  --port N           port\n",
}
PAGE = {
    "velmap": ".TH VELMAP 1\n.SH SYNOPSIS\n.B velmap\n[\\fB\\-\\-sound\\fR] [\\fB\\-\\-cue\\-range\\fR "
              "\\fIN\\fR]\n.SH OPTIONS\n.TP\n.BR \\-h \", \" \\-\\-help\nHelp.\n.TP\n.B \\-\\-sound\n"
              "Sound; see \\-platform for Qt.\n.TP\n.BI \\-\\-cue\\-range \" N\"\nRange.\n",
    "velmap-serve": ".TH VELMAP-SERVE 1\n.SH SYNOPSIS\n.B velmap-serve\n[\\fB\\-\\-listen\\fR "
                    "\\fIADDRESS\\fR] [\\fB\\-\\-port\\fR \\fIN\\fR]\n",
}
README = textwrap.dedent("""\
    # velmap

    Start `velmap --sound`; the [manual](docs/use.md) and its [route](docs/use.md#the-route-mingw-w64).
    """)
USE = textwrap.dedent("""\
    # Use

    ## The route (MinGW-w64)

    `velmap --cue-range 40` and `velmap-serve --listen 0.0.0.0 --port 80`; `--help` too.

    ```sh
    cmake --preset dev -DBUILD_TESTING=ON && velmap --sound
    ```

    ## Steps

    ## Steps

    `-platform xcb` goes to Qt, and firewall-cmd takes `--permanent`. See [below](#steps-1).
    """)

PRESETS = json.dumps({
    "configurePresets": [{"name": "dev"}, {"name": "release"}],
    "buildPresets": [{"name": "dev"}, {"name": "release"}],
    "testPresets": [{"name": "dev"}],
})

CASES = [
    # (what, file, line added, the failure expected or None)
    ("a command with a known option", "docs/use.md", "`velmap --sound`", None),
    ("a command with an option it refuses", "docs/use.md", "`velmap --overlay`",
     "velmap does not take --overlay"),
    ("one program's option given to another", "docs/use.md", "`velmap-serve --sound`",
     "velmap-serve does not take --sound"),
    ("a program by its path, wrapped in a span", "docs/use.md",
     "run `build/release/app/velmap\n--bogus` there", "velmap does not take --bogus"),
    ("an option after sudo in a code block", "docs/use.md", "```\nsudo velmap-serve --new\n```",
     "velmap-serve does not take --new"),
    ("an option on its own that is no one's", "docs/use.md", "`--cue-on-axis 10`",
     "--cue-on-axis is no option"),
    ("an option on its own in prose", "docs/use.md", "then --gone does it", "--gone is no option"),
    ("an option after the program's name in prose", "docs/use.md", "velmap-serve.exe --sound then",
     "velmap-serve does not take --sound"),
    ("a family of options that is there", "docs/use.md", "The `--cue-*` options.", None),
    ("a family of options that is not", "docs/use.md", "The `--overlay-*` options.",
     "no option of ours begins --overlay-"),
    ("a Qt option that velmap hands on", "docs/use.md", "`velmap -platform xcb --sound`", None),
    ("a Qt option given to velmap-serve, which has no Qt", "docs/use.md",
     "`velmap-serve -platform xcb`", "velmap-serve does not take -platform"),
    ("another tool's command", "docs/use.md", "`cmake --build build --target all`", None),
    ("the stand-in, which is not velmap", "docs/use.md", "`velmap-standin --scenario demo`", None),
    ("a quoted command in the players' text", "packaging/windows-README.txt",
     "In a prompt, \"velmap --nope\" prints.", "velmap does not take --nope"),
    ("an indented command in the players' text", "packaging/windows-README.txt",
     "  velmap-serve.exe --listen 0.0.0.0 --wide", "velmap-serve does not take --wide"),
    ("a link to a missing file", "README.md", "[gone](docs/gone.md)",
     "links to docs/gone.md, which is not there"),
    ("a link to a missing heading", "docs/use.md", "[x](../README.md#nowhere)",
     "has no heading #nowhere"),
    ("a link to a picture that is there", "docs/use.md", '<img src="pic.png" width="9">', None),
    ("a picture that is not there", "README.md", "![a picture](docs/none.png)",
     "links to docs/none.png, which is not there"),
    ("a link inside code is no link", "docs/use.md", "`[a](missing.md)`", None),
    ("a help option the manual page lacks", "velmap.1", None,
     "packaging/velmap.1: names no --cue-range"),
    ("a synopsis naming what the program refuses", "velmap-serve.1",
     "[\\fB\\-\\-gone\\fR]", "velmap-serve does not take --gone"),
    ("a manual page sending its reader to a page not there", "velmap-serve.1",
     "See docs/gone.md in the source.", "sends its reader to docs/gone.md"),
    ("a manual page sending its reader to a page that is there", "velmap-serve.1",
     "See docs/use.md in the source.", None),
    ("a build of a preset the page never configures", "docs/use.md",
     "`cmake --build --preset release --target images`",
     "needs `cmake --preset release` before it"),
    ("a build configured before it on the same page", "docs/use.md",
     "```sh\ncmake --preset release\ncmake --build --preset release --target images\n```", None),
    ("an install of a tree that README's script configures", "README.md",
     "Run `bash scripts/run.sh`, then `cmake --install build/release --prefix ~/.local`.", None),
    ("a script that is not there", "README.md", "Run `bash scripts/gone.sh`.",
     "runs scripts/gone.sh, which is not there"),
    ("a preset that is not there", "docs/use.md", "`ctest --preset nightly`",
     "no test preset nightly"),
    ("a target the build does not define", "docs/use.md",
     "`cmake --build --preset dev --target pictures`", "the build has no target pictures"),
    ("a help option no doc names", "velmap-serve --help", "  --images DIR   images",
     "no page names --images of velmap-serve"),
]


class DocsCheckTest(unittest.TestCase):
    def tree(self, root, case_file=None, line=None):
        files = {"README.md": README, "docs/use.md": USE,
                 "CMakePresets.json": PRESETS,
                 "CMakeLists.txt": "add_custom_target(images COMMAND draw)\n",
                 "scripts/run.sh": "#!/bin/bash\ncmake --preset release >/dev/null\n",
                 "packaging/windows-README.txt": "velmap for Windows\n\n  velmap.exe --sound\n"}
        pages = dict(PAGE)
        helps = dict(HELP)
        if case_file == "velmap.1":
            pages["velmap"] = pages["velmap"].replace(".BI \\-\\-cue\\-range \" N\"\nRange.\n", "")
            pages["velmap"] = pages["velmap"].replace(" [\\fB\\-\\-cue\\-range\\fR \\fIN\\fR]", "")
        elif case_file == "velmap-serve.1":
            pages["velmap-serve"] += line + "\n"
        elif case_file == "velmap-serve --help":
            helps["velmap-serve"] += line + "\n"
            pages["velmap-serve"] += "\\-\\-images\n"
        elif case_file:
            files[case_file] = files[case_file] + "\n" + line + "\n"
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)) or root, exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                f.write(text)
        with open(os.path.join(root, "docs", "pic.png"), "wb") as f:
            f.write(b"\x89PNG")
        programs = {}
        for name, text in helps.items():
            with open(os.path.join(root, "packaging", name + ".1"), "w") as f:
                f.write(pages[name])
            path = os.path.join(root, name)
            with open(path, "w") as f:
                f.write("#!/usr/bin/python3\nimport sys\nsys.stdout.write(%r)\n" % text)
            os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
            programs[name] = docs_check.help_options(path)
        return programs

    def failures(self, case_file=None, line=None):
        with tempfile.TemporaryDirectory() as root:
            checker = docs_check.Checker(root, self.tree(root, case_file, line))
            checker.check_named()
            checker.check_doc_options()
            checker.check_links()
            checker.check_fresh_clone()
            return checker.failures

    def test_clean_tree_passes(self):
        self.assertEqual(self.failures(), [])

    def test_cases(self):
        for what, case_file, line, expected in CASES:
            with self.subTest(what):
                found = self.failures(case_file, line)
                if expected is None:
                    self.assertEqual(found, [])
                else:
                    self.assertTrue(any(expected in f for f in found),
                                    "%r not among %r" % (expected, found))
                    self.assertEqual(len(found), 1, found)

    def test_anchors_as_forges_make_them(self):
        for heading, anchor in [("The route (MinGW-w64)", "the-route-mingw-w64"),
                                ("The players' folder", "the-players-folder"),
                                ("`velmap --sound` and **N**", "velmap---sound-and-n"),
                                ("Proximity sound", "proximity-sound")]:
            with self.subTest(heading):
                self.assertEqual(docs_check.slug(heading), anchor)


if __name__ == "__main__":
    unittest.main()
