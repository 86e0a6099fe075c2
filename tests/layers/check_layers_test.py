#!/usr/bin/env python3
"""The layer check (scripts/check-layers.py): the wizard's own tree passes,
and a small tree fails on each kind of include the layer order forbids,
naming the file and line."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "scripts", "check-layers.py")


def check(root=None):
    run = subprocess.run([sys.executable, CHECK] + ([root] if root else []), capture_output=True, text=True)
    return run.returncode, run.stdout


class CheckLayers(unittest.TestCase):
    def test_the_wizards_tree_keeps_its_order(self):
        status, out = check()
        self.assertEqual((status, out), (0, ""))

    def test_each_forbidden_include_is_named_by_file_and_line(self):
        cases = [
            # (file, its include, what the report says)
            ("platform/path_search.cpp", "wizard/key_steps.h",
             'src/platform/path_search.cpp:2: includes "wizard/key_steps.h" of the wizard layer'),
            ("platform/files.cpp", "text/quote.h",
             'src/platform/files.cpp:2: includes "text/quote.h" of the text layer'),
            ("desktop/bundle.cpp", "dialogs/dialogs.h",
             'src/desktop/bundle.cpp:2: includes "dialogs/dialogs.h" of the dialogs layer'),
            ("modelservice/base_url.cpp", "desktop/bundle.h",
             'src/modelservice/base_url.cpp:2: includes "desktop/bundle.h" of the desktop layer'),
            ("provision/lookup.cpp", "platform/system_error.h",
             'src/provision/lookup.cpp:2: includes "platform/system_error.h", which only the platform layer'),
            ("error.h", "text/unicode.h", 'src/error.h:2: includes "text/unicode.h" of the text layer'),
            ("extra/thing.cpp", "error.h", "src/extra/thing.cpp: the folder extra/ has no place"),
            ("wizard/driver.cpp", "tools/x.h", 'src/wizard/driver.cpp:2: includes "tools/x.h", a folder'),
        ]
        for path, include, said in cases:
            with self.subTest(path=path, include=include), tempfile.TemporaryDirectory() as tmp:
                root = os.path.join(tmp, "src")
                allowed = os.path.join(root, "wizard", "main.cpp")
                os.makedirs(os.path.dirname(allowed))
                with open(allowed, "w") as f:
                    f.write('#include "dialogs/dialogs.h"\n#include "settings.h"\n#include <vector>\n')
                target = os.path.join(root, path)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "a") as f:
                    f.write('#pragma once\n#include "%s"\n' % include)
                status, out = check(root)
                self.assertEqual(status, 1)
                self.assertIn(said, out)
                self.assertEqual(len(out.splitlines()), 1, out)


if __name__ == "__main__":
    unittest.main()
