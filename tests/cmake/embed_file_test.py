#!/usr/bin/env python3
"""The embedding of scripts (cmake/embed_file.cmake): ASCII where the entry
says nothing, valid UTF-8 where it says utf8, anything else stops the build
naming the byte; lines of notes ("##") are left out, and every other byte
is kept as it is."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

EMBED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "embed_file.cmake")


def embed(data, utf8):
    """(exit status, the embedded bytes or cmake's output)."""
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "script")
        out = os.path.join(tmp, "script.cpp")
        with open(source, "wb") as f:
            f.write(data)
        run = subprocess.run(
            ["cmake", "-DINPUT=" + source, "-DOUTPUT=" + out, "-DSYMBOL=script", "-DTEXT=ON",
             "-DUTF8=" + ("ON" if utf8 else "OFF"), "-DHEADER=h.h", "-DNAMESPACE=n", "-P", EMBED],
            capture_output=True, text=True)
        if run.returncode != 0:
            return run.returncode, run.stderr
        with open(out) as f:
            text = f.read()
        size = int(re.search(r"kText\[(\d+) \+ 1\]", text).group(1))
        embedded = bytes(int(h, 16) for h in re.findall(r"'\\x([0-9a-f]{2})'", text))
        assert len(embedded) == size, (len(embedded), size)
        return 0, embedded


class EmbedFile(unittest.TestCase):
    def test_text_is_kept_and_notes_left_out(self):
        cases = [
            (b"echo a\n", b"echo a\n"),
            (b"## a note\necho a\n  ## an indented one\n\t##\necho b ## not a note\n# a comment\n",
             b"echo a\necho b ## not a note\n# a comment\n"),
            (b"#!/bin/bash\n## note\n## more\necho x", b"#!/bin/bash\necho x"),
            (b"echo x\n## last, no line end", b"echo x\n"),
            (b"", b""),
        ]
        for data, expected in cases:
            for utf8 in (False, True):
                with self.subTest(data=data, utf8=utf8):
                    self.assertEqual(embed(data, utf8), (0, expected))

    def test_utf8_only_where_allowed(self):
        chinese = "echo \"✓ 安装完成\" 😀\n".encode()
        self.assertEqual(embed(chinese, True), (0, chinese))
        status, output = embed(chinese, False)
        self.assertNotEqual(status, 0)
        self.assertIn("holds a byte 0xe2 at byte 6: only ASCII text", " ".join(output.split()))

    def test_bytes_that_are_not_utf8_stop_the_build(self):
        cases = [
            (b"a\xc0\x80", "not valid UTF-8 at byte 1"),  # overlong
            (b"a\xe0\x9f\xbf", "not valid UTF-8 at byte 2"),  # overlong
            (b"a\xed\xa0\x80", "not valid UTF-8 at byte 2"),  # a surrogate
            (b"a\xf4\x90\x80\x80", "not valid UTF-8 at byte 2"),  # above U+10FFFF
            (b"a\xf5\x80\x80\x80", "not valid UTF-8 at byte 1"),
            (b"a\x80", "not valid UTF-8 at byte 1"),  # a lone continuation
            (b"a\xe4\xb8x", "not valid UTF-8 at byte 3"),
            (b"a\xe4\xb8", "ends inside a UTF-8 character"),
            (b"a\x00b", "holds a NUL byte at byte 1"),
        ]
        for data, message in cases:
            with self.subTest(data=data):
                status, output = embed(data, True)
                self.assertNotEqual(status, 0)
                self.assertIn(message, " ".join(output.split()))
        self.assertEqual(embed(b"\xef\xbf\xbf\xf4\x8f\xbf\xbf\xed\x9f\xbf", True)[0], 0)


if __name__ == "__main__":
    sys.exit(unittest.main())
