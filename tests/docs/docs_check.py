#!/usr/bin/python3
"""Keeps the manual true to the programs: every option a program's --help prints is named in its
manual page and somewhere in README.md or docs/, no doc names an option the program does not take,
every relative link in README.md and docs/ leads to a file and heading that exist, and the
build commands run as written on a fresh clone: a build, test or install of a preset's tree comes
after a command on the same page that configures it (`cmake --preset P`, or a script of ours that
does, read from the script); the presets and the targets named are there, and so are the scripts.

Which program an option belongs to: in a command (an inline code span, a line of a code block, a
quoted or indented command in the players' text), the program that starts it, after sudo or a
path; an option that follows a program's name in prose is that program's; an option on its own
(`--sound`) must be one of our programs' or one of the few other tools' options named in
OTHERS. Commands of other tools (cmake, apt-get, bash scripts/...) are theirs and not checked.
"""

import argparse
import json
import os
import re
import shlex
import subprocess
import sys

# Options the docs name that belong to a tool other than our programs: whose they are, and which
# of our programs take them on that tool's behalf.
OTHERS = {
    "--before": ("the benchmarks in bench/, which measure another build beside this one", ()),
    "--permanent": ("firewall-cmd", ()),
    "--screenshot": ("tests/webmap/browser_test.py", ()),
    "-platform": ("Qt, which velmap hands what it does not know", ("velmap",)),
}

OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][\w-]*\*?)")
LONG_OPTION = re.compile(r"(?<![\w/.-])(--[A-Za-z][\w-]*\*?)")
HELP_LINE = re.compile(r"^ {1,4}(?:(-\w), +)?(--[\w-]+)")
LINK = re.compile(r"!?\[(?:[^\]\[]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
IMG_SRC = re.compile(r"<img\b[^>]*\bsrc=\"([^\"]+)\"")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1", re.S)


def program_name(word):
    """Our program's name for a command word, or None: `build/release/app/velmap` and
    `velmap-mkmap.exe` are ours, `velmap-standin` and `cmake` are not."""
    base = re.split(r"[/\\]", word)[-1]
    if base.lower().endswith(".exe"):
        base = base[:-4]
    return base if base in ("velmap", "velmap-serve", "velmap-mkmap") else None


def help_options(path):
    """The options a program's --help lists, short and long, and the long ones alone."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    done = subprocess.run([path, "--help"], capture_output=True, text=True, timeout=60, env=env)
    if done.returncode != 0:
        raise SystemExit("%s --help ended with %d: %s" % (path, done.returncode, done.stderr))
    every, long_ones = set(), []
    for line in done.stdout.splitlines():
        match = HELP_LINE.match(line)
        if match:
            if match.group(1):
                every.add(match.group(1))
            every.add(match.group(2))
            long_ones.append(match.group(2))
    if not long_ones:
        raise SystemExit("%s --help lists no options:\n%s" % (path, done.stdout))
    return every, long_ones


def slug(heading):
    """The anchor a forge gives a heading: lower case, inline markup and punctuation dropped,
    spaces as hyphens."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    text = text.replace("`", "").replace("*", "").strip().lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def markdown_parts(text):
    """(line number, prose, code contexts) per paragraph-free line: the fenced blocks' lines are
    code contexts of their own, and a code span is one, wherever it wraps."""
    parts = []
    fence = None
    lines = text.split("\n")
    prose_lines = []  # (number, text) outside fences, for spans that wrap
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if fence:
            if stripped.startswith(fence):
                fence = None
            else:
                parts.append((number, "", [stripped]))
            continue
        if stripped.startswith("```") or stripped.startswith("~~~"):
            fence = stripped[:3]
            continue
        prose_lines.append((number, line))
    # Spans may wrap across lines inside a paragraph: join a paragraph, keep its first line.
    paragraph, start = [], None
    for number, line in prose_lines + [(None, "")]:
        if line.strip() == "" or number is None:
            if paragraph:
                joined = " ".join(paragraph)
                spans = [m.group(2).strip() for m in CODE_SPAN.finditer(joined)]
                prose = CODE_SPAN.sub(" ", joined)
                parts.append((start, prose, spans))
            paragraph, start = [], None
            continue
        if start is None:
            start = number
        paragraph.append(line.strip())
    return parts


def text_parts(text):
    """The players' plain text: quoted commands and indented command lines are contexts."""
    parts = []
    for number, line in enumerate(text.split("\n"), 1):
        contexts = re.findall(r'"([^"]+)"', line)
        prose = re.sub(r'"[^"]+"', " ", line)
        if re.match(r"^ {2,}\S", line) and program_name(line.split()[0]):
            contexts.append(line.strip())
            prose = ""
        parts.append((number, prose, contexts))
    return parts


def commands(context):
    """The commands of a shell context, each as its words."""
    for piece in re.split(r"&&|\|\||[|;&()]", context):
        try:
            words = shlex.split(piece, comments=False)
        except ValueError:
            words = piece.split()
        while words and (words[0] == "sudo" or re.match(r"^\w+=", words[0])):
            words = words[1:]
        if words:
            yield words


class Checker:
    def __init__(self, source, programs):
        self.source = source
        self.programs = programs  # name -> (every option, long options)
        self.union = set()
        for every, _ in programs.values():
            self.union |= every
        self.failures = []

    def fail(self, where, message):
        self.failures.append("%s: %s" % (where, message))

    def check_option(self, where, option, program):
        option = option.split("=")[0]
        known = self.programs[program][0] if program else self.union
        if option.endswith("*"):
            # "--overlay-*": the options of that family; there must be one.
            if not any(o.startswith(option[:-1]) for o in known):
                self.fail(where, "no option of %s begins %s" % (program or "ours", option[:-1]))
        elif program:
            if option not in known and program not in OTHERS.get(option, ("", ()))[1]:
                self.fail(where, "%s does not take %s" % (program, option))
        elif option not in known and option not in OTHERS:
            self.fail(where, "%s is no option of velmap, velmap-serve or velmap-mkmap" % option)

    def check_context(self, where, context):
        for words in commands(context):
            program = program_name(words[0])
            if program:
                for word in words[1:]:
                    if re.match(r"^--?[A-Za-z]", word):
                        self.check_option(where, word, program)
            elif words[0].startswith("-"):
                for word in words:
                    # -DNAME=VALUE: a CMake cache entry, cmake's and not ours.
                    if re.match(r"^--?[A-Za-z]", word) and not re.match(r"^-D[A-Z]", word):
                        self.check_option(where, word, None)

    def check_prose(self, where, prose):
        # "velmap --fullscreen starts that way": the option follows the program's name.
        for match in re.finditer(
                r"(?<![\w/-])((?:[\w.\\/:-]*[/\\])?velmap(?:-serve|-mkmap)?(?:\.exe)?)"
                r"((?:\s+--?[A-Za-z][\w-]*(?:=\S+|\s+(?:[A-Z][A-Z0-9_]*|[\d.:]+))?)+)", prose):
            program = program_name(match.group(1))
            for option in OPTION.findall(match.group(2)):
                self.check_option(where, option, program)
        prose = re.sub(r"(?<![\w/-])velmap(?:-serve|-mkmap)?(?:\.exe)?((?:\s+--?[A-Za-z][\w-]*"
                       r"(?:=\S+|\s+(?:[A-Z][A-Z0-9_]*|[\d.:]+))?)+)", " ", prose)
        for option in LONG_OPTION.findall(prose):
            self.check_option(where, option, None)

    def docs(self):
        names = ["README.md"] + sorted(
            os.path.join("docs", n) for n in os.listdir(os.path.join(self.source, "docs"))
            if n.endswith(".md"))
        return names

    def read(self, name):
        with open(os.path.join(self.source, name), encoding="utf-8") as f:
            return f.read()

    def check_doc_options(self):
        for name in self.docs():
            for number, prose, contexts in markdown_parts(self.read(name)):
                where = "%s:%d" % (name, number)
                self.check_prose(where, prose)
                for context in contexts:
                    self.check_context(where, context)
        for players in ("packaging/windows-README.txt", "packaging/linux-README.txt"):
            if not os.path.exists(os.path.join(self.source, players)):
                continue
            for number, prose, contexts in text_parts(self.read(players)):
                where = "%s:%d" % (players, number)
                self.check_prose(where, prose)
                for context in contexts:
                    self.check_context(where, context)

    def check_named(self):
        docs = "\n".join(self.read(n) for n in self.docs())
        named_in_docs = set(OPTION.findall(docs))
        for program, (every, long_ones) in sorted(self.programs.items()):
            page_name = "packaging/%s.1" % program
            page = self.read(page_name)
            plain = re.sub(r"\\f[BIRP]|\\f\(..", "", page).replace("\\-", "-")
            in_page = set(OPTION.findall(plain))
            for option in sorted(every):
                if option not in in_page:
                    self.fail(page_name, "names no %s, which %s --help lists" % (option, program))
            for option in long_ones:
                if option not in named_in_docs:
                    self.fail("docs/", "no page names %s of %s" % (option, program))
            # A page the manual page sends its reader to is there.
            for target in sorted(set(re.findall(r"\bdocs/[\w.-]+\.md\b", plain))):
                if not os.path.exists(os.path.join(self.source, target)):
                    self.fail(page_name, "sends its reader to %s, which is not there" % target)
            # The synopsis and the option list name only what the program takes.
            lines = plain.split("\n")
            section = None
            for number, line in enumerate(lines, 1):
                if line.startswith(".SH"):
                    section = line[3:].strip().strip('"')
                    continue
                tagged = number >= 2 and lines[number - 2].startswith(".TP")
                if section == "SYNOPSIS" or (section == "OPTIONS" and tagged):
                    for option in OPTION.findall(line):
                        if option not in every:
                            self.fail("%s:%d" % (page_name, number),
                                      "%s does not take %s" % (program, option))

    def presets(self):
        """The configure presets and the build and test presets, by name."""
        path = os.path.join(self.source, "CMakePresets.json")
        if not os.path.exists(path):
            return None
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        return {kind: {p["name"] for p in data.get(kind, [])}
                for kind in ("configurePresets", "buildPresets", "testPresets")}

    def targets(self):
        """The targets the build defines, and those CMake itself makes."""
        found = {"all", "install", "package", "clean", "test"}
        for folder, dirs, files in os.walk(self.source):
            dirs[:] = [d for d in dirs if d not in ("build", ".git")]
            for name in files:
                if name == "CMakeLists.txt" or name.endswith(".cmake"):
                    with open(os.path.join(folder, name), encoding="utf-8") as f:
                        found |= set(re.findall(
                            r"\b(?:add_custom_target|add_executable|add_library)\(\s*([\w.-]+)",
                            f.read()))
        return found

    def configured_by(self, script):
        """The presets a script of ours configures, read from its text; None when it is not
        there."""
        path = os.path.join(self.source, script)
        if not os.path.isfile(path):
            return None
        with open(path, encoding="utf-8") as f:
            return set(re.findall(r"^\s*cmake --preset ([\w-]+)", f.read(), re.M))

    def build_commands(self, name):
        for number, _, contexts in markdown_parts(self.read(name)):
            for context in contexts:
                for words in commands(context):
                    yield number, words

    def check_fresh_clone(self):
        presets = self.presets()
        if presets is None:
            return
        targets = self.targets()

        def follow(where, words, configured):
            """One command in a page's order: what it configures, or what it needs."""
            if words[0] == "bash" and len(words) > 1 and words[1].startswith("scripts/"):
                made = self.configured_by(words[1])
                if made is None:
                    self.fail(where, "runs %s, which is not there" % words[1])
                else:
                    configured |= made
                return
            if words[0] not in ("cmake", "ctest"):
                return
            needed = None
            if words[0] == "cmake" and "--preset" in words[1:2] and len(words) > 2:
                if words[2] not in presets["configurePresets"]:
                    self.fail(where, "no configure preset %s" % words[2])
                configured.add(words[2])
                return
            if "--preset" in words:
                i = words.index("--preset")
                needed = words[i + 1] if i + 1 < len(words) else None
                kind = "testPresets" if words[0] == "ctest" else "buildPresets"
                if needed is not None and needed not in presets[kind]:
                    self.fail(where, "no %s preset %s" % (kind[:-7], needed))
                    needed = None
            for option in ("--install", "--test-dir"):
                if option in words:
                    i = words.index(option)
                    tree = words[i + 1] if i + 1 < len(words) else ""
                    match = re.match(r"^build/([\w-]+)$", tree.rstrip("/"))
                    if match and match.group(1) in presets["configurePresets"]:
                        needed = match.group(1)
            if "--target" in words:
                i = words.index("--target")
                for target in words[i + 1:]:
                    if target.startswith("-"):
                        break
                    if target not in targets:
                        self.fail(where, "the build has no target %s" % target)
            if needed and needed not in configured:
                self.fail(where, "%s needs `cmake --preset %s` before it: a fresh clone has no "
                                 "build/%s" % (" ".join(words[:4]), needed, needed))

        # Each page on its own: a reader comes to it from a fresh clone, not from the README's
        # test command.
        for name in self.docs():
            configured = set()
            for number, words in self.build_commands(name):
                follow("%s:%d" % (name, number), words, configured)

    def check_links(self):
        anchors = {}

        def anchors_of(path):
            if path not in anchors:
                found = set()
                counts = {}
                fence = False
                with open(path, encoding="utf-8") as f:
                    for line in f:
                        if line.strip().startswith("```"):
                            fence = not fence
                            continue
                        match = None if fence else HEADING.match(line)
                        if match:
                            base = slug(match.group(2))
                            n = counts.get(base, 0)
                            counts[base] = n + 1
                            found.add(base if n == 0 else "%s-%d" % (base, n))
                        for name in re.findall(r"<a\s+(?:name|id)=\"([^\"]+)\"", line):
                            found.add(name)
                anchors[path] = found
            return anchors[path]

        for name in self.docs():
            text = self.read(name)
            here = os.path.dirname(os.path.join(self.source, name))
            for number, prose, _ in markdown_parts(text):
                targets = LINK.findall(prose) + IMG_SRC.findall(prose)
                for target in targets:
                    if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                        continue
                    where = "%s:%d" % (name, number)
                    path_part, _, anchor = target.partition("#")
                    path = os.path.normpath(os.path.join(here, path_part)) if path_part else \
                        os.path.join(self.source, name)
                    if not os.path.exists(path):
                        self.fail(where, "links to %s, which is not there" % target)
                        continue
                    if anchor and path.endswith(".md") and anchor not in anchors_of(path):
                        self.fail(where, "links to %s, which has no heading #%s" %
                                  (path_part or name, anchor))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--program", action="append", default=[], metavar="NAME=PATH")
    args = parser.parse_args()
    programs = {}
    for entry in args.program:
        name, _, path = entry.partition("=")
        programs[name] = help_options(path)
    checker = Checker(args.source, programs)
    checker.check_named()
    checker.check_doc_options()
    checker.check_links()
    checker.check_fresh_clone()
    for failure in checker.failures:
        print("FAIL " + failure)
    counted = ", ".join("%s %d" % (n, len(p[1])) for n, p in sorted(programs.items()))
    print("docs check: %d failures; options from --help: %s; %d pages" %
          (len(checker.failures), counted, len(checker.docs())))
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())
