#!/usr/bin/env python3
"""Fails when README.md names a file or folder of the repository that is not
there. Two kinds of names are checked:

- The source map: the first fenced block under the heading "## Architecture",
  a tree whose first line is its root folder ("src/"). A line indented by two
  spaces more than the folder above it is an entry of that folder: its names
  run up to the first two spaces in a row, separated by ", "; a name ending in
  "/" is a folder and opens a level, any other is a file name, where "*"
  stands for any characters ("driver.*", "native_*.cpp"). Deeper
  lines continue the description of the entry above. In descriptions, words
  that end in ".cpp", ".h" or ".*" are source files too; they are looked for
  in the entry's folder, then the root folder, then the repository.
- Paths in backticks anywhere in README.md that begin with one of the
  repository's top folders (src/, tests/, scripts/, tools/, cmake/, docs/,
  assets/), other than placeholders holding "<", and relative link targets.

    python3 scripts/check-readme-paths.py [README]
"""

import glob
import os
import re
import sys

TOP_FOLDERS = ("src/", "tests/", "scripts/", "tools/", "cmake/", "docs/", "assets/")
SOURCE_WORD = re.compile(r"(?<![\w./*-])([\w*-]+(?:/[\w*-]+)*\.(?:cpp|h|\*))(?![\w.])")


def exists(root, name):
    """True when `name` (relative to `root`, "*" as a wildcard) names
    something; a name ending in "/" must be a folder."""
    path = os.path.join(root, name)
    if "*" in name:
        matches = glob.glob(path)
        return any(os.path.isdir(m) for m in matches) if name.endswith("/") else bool(matches)
    return os.path.isdir(path) if name.endswith("/") else os.path.exists(path)


def map_block(lines):
    """(first line number, lines) of the fenced block under ## Architecture."""
    in_section = False
    start = None
    for i, line in enumerate(lines):
        if line.startswith("## "):
            if start is not None:
                break
            in_section = line.strip() == "## Architecture"
            continue
        if not in_section or not line.startswith("```"):
            continue
        if start is None:
            start = i + 1
        else:
            return start, lines[start:i]
    return None, []


def check_map(repo, lines, problems):
    start, block = map_block(lines)
    if start is None:
        problems.append("README.md: no fenced source map under \"## Architecture\"")
        return
    body = [(start + 1 + n, line.rstrip("\n")) for n, line in enumerate(block) if line.strip()]
    if not body or body[0][1].startswith(" ") or not body[0][1].strip().endswith("/"):
        problems.append("README.md:%d: the source map does not begin with its root folder" % (start + 1))
        return
    root_name = body[0][1].strip()
    folders = [root_name]  # folders[k]: the open folder at depth k
    current = root_name  # the folder of the last entry

    def missing(number, name, bases):
        if not any(exists(os.path.join(repo, b), name) for b in bases):
            problems.append("README.md:%d: the source map names %s, which does not exist" %
                            (number, os.path.join(bases[0], name)))

    if not exists(repo, root_name):
        problems.append("README.md:%d: the source map names %s, which does not exist" % (body[0][0], root_name))
    for number, line in body[1:]:
        indent = len(line) - len(line.lstrip(" "))
        depth = indent // 2
        if indent % 2 == 0 and 1 <= depth <= len(folders):
            del folders[depth:]
            names_part, _, description = line.strip().partition("  ")
            current = folders[-1]
            for name in (n.strip() for n in names_part.split(",")):
                if not name:
                    continue
                missing(number, name, [current])
                if name.endswith("/"):
                    folders.append(current + name)
        else:
            description = line
        for word in SOURCE_WORD.findall(description):
            missing(number, word, [current, root_name, ""])


def check_paths(repo, text, problems):
    for number, line in enumerate(text.splitlines(), 1):
        names = re.findall(r"`([^`\s]+)`", line) + re.findall(r"\]\(([^)\s]+)\)", line)
        for name in names:
            if not name.startswith(TOP_FOLDERS) or "<" in name:
                continue
            if not exists(repo, name.split("#")[0]):
                problems.append("README.md:%d: %s does not exist" % (number, name))


def main():
    readme = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "README.md")
    repo = os.path.dirname(os.path.abspath(readme))
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    problems = []
    check_map(repo, text.splitlines(keepends=True), problems)
    check_paths(repo, text, problems)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
