#!/usr/bin/python3
"""The folders' include graph: every include names a folder at its own level or below, and the
folders include each other in no circle. A lower folder never includes a higher one, so that the
plain rules stay free of the faces that show them."""

import os
import re
import sys

# Lowest first; a folder may include its own level and any below. Tests, tools and benchmarks
# sit above everything they exercise.
LEVELS = [
    ["gamelink"],
    ["hunt", "sound"],
    ["session"],
    ["desktop", "webmap", "mkmap"],
    ["app"],
]
# The desktop's faces: each a view of one session, none including another, and the pieces they
# share including none of them.
FACES = {"desktop": ["map", "overlay", "cue"]}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def face_of(parts):
    """The face a path (split into its folders) lies in, or None."""
    if len(parts) > 2 and parts[1] in FACES.get(parts[0], ()):
        return parts[1]
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    level = {name: rank for rank, names in enumerate(LEVELS) for name in names}
    edges = {}
    failures = []
    for top in level:
        base = os.path.join(root, top)
        for folder, _, files in os.walk(base):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                relative = os.path.relpath(path, root)
                own_face = face_of(relative.split(os.sep))
                for included in INCLUDE.findall(text):
                    target_face = face_of(included.split("/"))
                    if target_face and target_face != own_face and included.split("/")[0] == top:
                        failures.append("%s includes %s, another face" % (relative, included))
                    target = included.split("/")[0]
                    if target not in level or "/" not in included:
                        continue
                    edges.setdefault(top, set()).add(target)
                    if level[target] > level[top]:
                        failures.append("%s includes %s, a higher folder" %
                                        (os.path.relpath(path, root), included))
    # A circle among folders, levels aside.
    seen, stack = set(), []

    def visit(node):
        if node in stack:
            failures.append("circle: " + " -> ".join(stack[stack.index(node):] + [node]))
            return
        if node in seen:
            return
        seen.add(node)
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if nxt != node:
                visit(nxt)
        stack.pop()

    for node in sorted(edges):
        visit(node)
    for failure in failures:
        print(failure)
    print("include graph: %d folders, %d edges, %d failures" %
          (len(edges), sum(len(v - {k}) for k, v in edges.items()), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
