#!/usr/bin/env python3
"""Fails when a source file of the wizard includes a layer above its own.

    python3 scripts/check-layers.py [SOURCE_ROOT]

The wizard's code is one folder per layer under src/ (SOURCE_ROOT, default
the src/ beside this script's folder), and every include of the wizard's own
names its folder ("platform/files.h"), but for the base at the top of src/
("error.h", "settings.h"). A file may include its own folder and the layers
below its own, as the table below says, and a header that is private to its
layer only from that layer; anything else is printed as FILE:LINE with what
it includes and what its layer may include, and the exit status is 1. An
include of a folder the table does not know is an error too, so that a new
folder gets its place in the table.
"""

import os
import re
import sys

# Each layer and the layers below it that it may include. The base (the
# error values, the settings and the generated header they include) is the
# leaf every layer may read. Text and the platform stand side by side: the
# platform's system calls need no quoting, and text needs no system call.
BELOW = {
    "base": [],
    "text": ["base"],
    "platform": ["base"],
    "dialogs": ["platform", "text", "base"],
    "provision": ["platform", "text", "base"],
    "modelservice": ["platform", "text", "base"],
    "components": ["provision", "platform", "text", "base"],
    "desktop": ["modelservice", "platform", "text", "base"],
    "wizard": ["dialogs", "desktop", "components", "modelservice", "provision", "platform", "text", "base"],
}

# Headers only their own layer may include: errno and its translation into
# an error's kind stay inside the platform layer, and the layers above ask
# an error for its kind.
PRIVATE = {
    "platform/system_error.h": "platform",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of_include(path):
    """The layer an include names, or None for one that is not the wizard's."""
    if path in ("error.h", "settings.h", "orvane/build_settings.h"):
        return "base"
    if "/" not in path:
        return None
    return path.split("/", 1)[0]


def layer_of_file(root, path):
    rel = os.path.relpath(path, root)
    return "base" if "/" not in rel else rel.split("/", 1)[0]


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    root = argv[1] if len(argv) > 1 else os.path.join(here, "..", "src")
    root = os.path.normpath(root)
    problems = []
    for folder, _dirs, files in sorted(os.walk(root)):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            layer = layer_of_file(root, path)
            rel = os.path.relpath(path, os.path.dirname(root))
            if layer not in BELOW:
                problems.append("%s: the folder %s/ has no place in the layer table (scripts/check-layers.py)"
                                % (rel, layer))
                continue
            allowed = [layer] + BELOW[layer]
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    owner = PRIVATE.get(m.group(1))
                    if owner is not None and owner != layer:
                        problems.append('%s:%d: includes "%s", which only the %s layer may include'
                                        % (rel, number, m.group(1), owner))
                        continue
                    target = layer_of_include(m.group(1))
                    if target is None or target in allowed:
                        continue
                    if target not in BELOW:
                        problems.append('%s:%d: includes "%s", a folder the layer table does not know'
                                        % (rel, number, m.group(1)))
                    else:
                        problems.append('%s:%d: includes "%s" of the %s layer; the %s layer may include only %s'
                                        % (rel, number, m.group(1), target, layer, ", ".join(allowed)))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
