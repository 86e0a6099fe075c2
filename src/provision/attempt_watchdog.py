"""Runs one download attempt of an installation window and ends it when it
stops making progress.

    python3 attempt_watchdog.py SECONDS BYTES MARKER DIR... -- COMMAND ARG...

COMMAND runs in a process group of its own, its output (standard output and
standard error merged) passed on as it comes. Progress is what the attempt
writes: its output and the bytes of the files under each DIR (the attempt's
temporary folder, where pip keeps what it downloads, and the environment it
installs into). When fewer than BYTES were added over the last SECONDS, the
whole group is ended (SIGTERM, then SIGKILL), MARKER is created, and the exit
status is 124. A hang-up, an interruption or a termination of the watchdog
ends the group too. Otherwise the exit status is COMMAND's (128 + N when a
signal N ended it).

A source that trickles a few bytes a second never trips pip's own time-outs,
which bound each read; this bounds the attempt as a whole. It uses the
standard library only, and Python 3.8 or newer.
"""

import os
import select
import signal
import subprocess
import sys
import time

SAMPLE_SECONDS = 2.0
GRACE_SECONDS = 3.0


def tree_bytes(paths):
    total = 0
    for top in paths:
        for root, _dirs, files in os.walk(top):
            for name in files:
                try:
                    total += os.lstat(os.path.join(root, name)).st_size
                except OSError:
                    pass
    return total


def end_group(child):
    for sig, wait in ((signal.SIGTERM, GRACE_SECONDS), (signal.SIGKILL, None)):
        try:
            os.killpg(child.pid, sig)
        except OSError:
            return
        try:
            child.wait(timeout=wait)
            return
        except subprocess.TimeoutExpired:
            pass


def main(argv):
    if "--" not in argv or argv.index("--") < 3 or argv.index("--") == len(argv) - 1:
        sys.stderr.write(__doc__)
        return 2
    split = argv.index("--")
    seconds, least, marker = float(argv[0]), int(argv[1]), argv[2]
    dirs, command = argv[3:split], argv[split + 1:]

    child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             preexec_fn=os.setpgrp)

    def stop(signum, _frame):
        end_group(child)
        os._exit(128 + signum)

    for sig in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
        signal.signal(sig, stop)

    out = child.stdout.fileno()
    written = 0
    samples = [(time.monotonic(), tree_bytes(dirs))]
    open_output = True
    while True:
        if open_output:
            ready, _, _ = select.select([out], [], [], SAMPLE_SECONDS / 4)
            if ready:
                chunk = os.read(out, 65536)
                if chunk:
                    written += len(chunk)
                    os.write(1, chunk)
                else:
                    open_output = False
        else:
            time.sleep(SAMPLE_SECONDS / 4)
        status = child.poll()
        if status is not None and not open_output:
            return 128 - status if status < 0 else status
        now = time.monotonic()
        if now - samples[-1][0] < SAMPLE_SECONDS:
            continue
        samples.append((now, written + tree_bytes(dirs)))
        # The progress over the last SECONDS, against the oldest sample that
        # is at least that old.
        old = [s for s in samples if now - s[0] >= seconds]
        if old:
            samples = samples[samples.index(old[-1]):]
            if samples[-1][1] - old[-1][1] < least:
                end_group(child)
                with open(marker, "w"):
                    pass
                return 124


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
