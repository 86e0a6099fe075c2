#!/usr/bin/python3
"""Runs the wizard and answers its real zenity dialogs on an X display, the
way a person would: it finds each dialog's window, reads its title from the
X server, and presses keys in it. What each dialog says (kind, title, text,
buttons, list rows, progress texts) comes from the zenity wrapper beside
this file, which the wizard must find first on its PATH as zenity.

    autopilot.py --answers FILE [options] -- WIZARD [ARG...]
    autopilot.py --watch [options] -- WIZARD [ARG...]

--answers FILE    one answer a line, used in order by the question, entry
                  and list dialogs (the format of the tests' zenity
                  stand-in): ok, cancel, text:VALUE (entry: type VALUE, then
                  OK), item:ROW (list: choose the row shown as ROW, then OK).
                  Information, warning and error dialogs are dismissed with
                  OK. When no answer is left, questions are cancelled.
--watch           answer nothing: print the dialogs while a person answers.
--screenshots DIR save a picture of the screen for every dialog, named
                  NN-KIND.png (NN counts the dialogs from 01); a progress
                  window's geometry (xdotool's) goes to NN-progress.png.geometry.
--on-window CMD   run CMD (through sh -c) while each modal dialog is shown,
                  before it is answered, with DIALOG_INDEX, DIALOG_KIND,
                  DIALOG_TITLE and WINDOW_ID (decimal) in its environment;
                  a non-zero exit ends the run with a failure.
--mask-keys       show typed texts masked, as API keys should be.
--timeout N       give up after N seconds (default 900): the wizard is ended.

The wizard gets ZENITY_JSON_LOG (a fresh file) in its environment. The exit
status is the wizard's; 3 when a dialog could not be found or answered, 4
on time-out.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SYSTEM_PATH = "/usr/local/bin:/usr/bin:/bin"
WINDOW_WAIT = 60  # seconds for a dialog's window to appear
ANSWER_WAIT = 15  # seconds for an answered dialog to go


class Failure(Exception):
    pass


def tool(name):
    found = shutil.which(name, path=os.environ.get("PATH", "") + ":" + SYSTEM_PATH)
    if not found:
        raise Failure("%s is not installed" % name)
    return found


def xdotool(*args, timeout=10, check=True):
    r = subprocess.run([tool("xdotool")] + [str(a) for a in args], capture_output=True, text=True,
                       timeout=timeout)
    if check and r.returncode != 0:
        raise Failure("xdotool %s: %s" % (" ".join(map(str, args)), r.stderr.strip()))
    return r.stdout


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    # A child of the wizard that has ended but is not yet reaped.
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def mask(text):
    """A key with most of it hidden: its first six and last four characters
    stay, enough to tell two keys apart."""
    t = text.strip()
    if len(t) < 16:
        return "*" * len(t)
    return t[:6] + "*" * (len(t) - 10) + t[-4:]


def indent(text, first="     ", rest="     "):
    lines = text.split("\n")
    return "\n".join((first if i == 0 else rest) + line for i, line in enumerate(lines))


class Printer:
    def __init__(self):
        self.out = sys.stdout

    def say(self, text=""):
        self.out.write(text + "\n")
        self.out.flush()


class Autopilot:
    def __init__(self, opts, wizard):
        self.opts = opts
        self.wizard = wizard
        self.p = Printer()
        self.answers = []
        if opts.answers:
            with open(opts.answers, encoding="utf-8") as f:
                self.answers = [line.rstrip("\n") for line in f if line.strip()]
        self.index = 0
        self.progress = {}  # pid -> (index, start time)
        self.background = []  # screenshots of progress windows being taken

    # --- the dialogs, as the wrapper logged them -----------------------

    def handle(self, rec):
        event = rec.get("event")
        if event == "progress-text":
            self.p.say("       … " + rec["text"])
            return
        if event == "progress-closed":
            number, start = self.progress.pop(rec["pid"], (0, time.monotonic()))
            self.p.say("       (progress [%02d] closed after %.1f s)" % (number, time.monotonic() - start))
            return
        if event != "dialog":
            return
        self.index += 1
        kind = rec["kind"]
        self.p.say()
        self.p.say("[%02d] %s · %s" % (self.index, kind, rec["title"]))
        if rec["text"]:
            self.p.say(indent(rec["text"]))
        buttons = []
        if kind in ("question", "entry", "list"):
            buttons = [rec["ok"] or "OK (zenity's label)", rec["cancel"] or "Cancel (zenity's label)"]
        elif kind in ("info", "warning", "error"):
            buttons = [rec["ok"] or "OK (zenity's label)"]
        if buttons:
            self.p.say("     buttons: " + "  ".join("[%s]" % b for b in buttons) +
                       ("   icon: " + rec["icon"] if rec["icon"] else ""))
        for i, item in enumerate(rec.get("items", [])):
            self.p.say("     %3d. %s" % (i + 1, item))
        if kind == "progress":
            self.progress[rec["pid"]] = (self.index, time.monotonic())
            if self.opts.screenshots:
                self.screenshot_later(rec["pid"], kind)
            return
        wid = self.find_window(rec["pid"])
        name = xdotool("getwindowname", wid).rstrip("\n")
        geometry = xdotool("getwindowgeometry", wid)
        size = geometry.split("Geometry:")[-1].strip() if "Geometry:" in geometry else "?"
        check = "" if name == rec["title"] else "   (differs from the title asked for!)"
        self.p.say('     window 0x%x "%s" %s%s' % (wid, name, size, check))
        time.sleep(0.4)  # the window is mapped; let GTK draw it
        if self.opts.screenshots:
            self.screenshot(kind)
        if self.opts.on_window:
            env = dict(os.environ, DIALOG_INDEX=str(self.index), DIALOG_KIND=kind, DIALOG_TITLE=rec["title"],
                       WINDOW_ID=str(wid))
            r = subprocess.run(["/bin/sh", "-c", self.opts.on_window], env=env)
            if r.returncode != 0:
                raise Failure("the window check failed for dialog %d (%s)" % (self.index, kind))
        if self.opts.watch:
            self.wait_gone(rec["pid"], None)
            return
        self.answer(rec, wid)

    def find_window(self, pid):
        deadline = time.monotonic() + WINDOW_WAIT
        while time.monotonic() < deadline:
            out = xdotool("search", "--onlyvisible", "--pid", pid, check=False)
            ids = [int(w) for w in out.split()]
            if ids:
                return ids[-1]
            if not alive(pid):
                raise Failure("zenity (process %d) ended before its window was seen" % pid)
            time.sleep(0.1)
        raise Failure("no window of zenity (process %d) after %d s" % (pid, WINDOW_WAIT))

    def screenshot_name(self, kind):
        return os.path.join(self.opts.screenshots, "%02d-%s.png" % (self.index, kind))

    def screenshot(self, kind):
        path = self.screenshot_name(kind)
        r = subprocess.run([tool("import"), "-window", "root", path], capture_output=True, text=True)
        if r.returncode != 0:
            raise Failure("screenshot %s: %s" % (path, r.stderr.strip()))
        self.p.say("     screenshot: " + path)

    def screenshot_later(self, pid, kind):
        """A progress window may be gone soon: a picture if it shows in time,
        with the window's geometry beside it (PICTURE.geometry)."""
        path = self.screenshot_name(kind)
        script = ('i=0; while [ $i -lt 50 ]; do i=$((i + 1)); '
                  'w=$("$1" search --onlyvisible --pid "$2" | tail -n 1); if [ -n "$w" ]; then sleep 0.4; '
                  '"$1" getwindowgeometry "$w" >"$4.geometry"; '
                  'exec "$3" -window root "$4"; fi; sleep 0.1; done')
        self.background.append(
            subprocess.Popen(["/bin/sh", "-c", script, "sh", tool("xdotool"), str(pid), tool("import"), path],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def end_background(self):
        for b in self.background:
            try:
                b.wait(5)
            except subprocess.TimeoutExpired:
                b.kill()
                b.wait()

    # --- answering -----------------------------------------------------

    def next_answer(self):
        if self.answers:
            return self.answers.pop(0)
        return "cancel"

    def keys_for(self, rec, answer):
        kind = rec["kind"]
        if kind in ("info", "warning", "error"):
            return [["key", "Return"]], rec["ok"] or "OK"
        if answer == "cancel":
            return [["key", "Escape"]], rec["cancel"] or "Cancel"
        if kind == "question":
            if answer != "ok":
                raise Failure("answer %r does not fit a question" % answer)
            return [["key", "Return"]], rec["ok"] or "OK"
        if kind == "entry":
            text = answer[len("text:"):] if answer.startswith("text:") else ""
            if answer != "ok" and not answer.startswith("text:"):
                raise Failure("answer %r does not fit an entry" % answer)
            shown = mask(text) if self.opts.mask_keys else text
            return ([["key", "ctrl+a", "BackSpace"], ["type", "--delay", "15", "--", text], ["key", "Return"]],
                    "typed %r, then %s" % (shown, rec["ok"] or "OK"))
        if kind == "list":
            if answer == "ok":
                # OK with nothing chosen: from the list to Cancel to OK.
                return [["key", "Tab", "Tab", "Return"]], "OK with no row chosen"
            if not answer.startswith("item:"):
                raise Failure("answer %r does not fit a list" % answer)
            row = answer[len("item:"):]
            items = rec.get("items", [])
            if row not in items:
                raise Failure("the list has no row %r" % row)
            i = items.index(row)
            # Home puts the cursor on the first row; Return chooses the row.
            return [["key", "Home"]] + [["key", "Down"]] * i + [["key", "Return"]], "chose %r" % row
        raise Failure("cannot answer a %s dialog" % kind)

    def answer(self, rec, wid):
        answer = "ok" if rec["kind"] in ("info", "warning", "error") else self.next_answer()
        keys, said = self.keys_for(rec, answer)
        self.p.say("     → " + said)
        for attempt in range(3):
            xdotool("windowfocus", "--sync", wid, check=False, timeout=5)
            for k in keys:
                xdotool(*k)
            if self.wait_gone(rec["pid"], ANSWER_WAIT):
                return
            self.p.say("     (the dialog is still there; trying again)")
        raise Failure("dialog %d (%s) did not take the answer" % (self.index, rec["kind"]))

    def wait_gone(self, pid, seconds):
        deadline = None if seconds is None else time.monotonic() + seconds
        while alive(pid):
            if self.wizard.poll() is not None:
                return True
            if deadline is not None and time.monotonic() > deadline:
                return False
            time.sleep(0.05)
        return True


def follow(path):
    """Yields the records appended to the log since the last call."""
    pos = 0
    pending = b""
    while True:
        try:
            with open(path, "rb") as f:
                f.seek(pos)
                chunk = f.read()
        except FileNotFoundError:
            chunk = b""
        pos += len(chunk)
        pending += chunk
        records = []
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            if line.strip():
                records.append(json.loads(line.decode("utf-8", "replace")))
        yield records


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    mode = p.add_mutually_exclusive_group(required=True)
    mode.add_argument("--answers")
    mode.add_argument("--watch", action="store_true")
    p.add_argument("--screenshots")
    p.add_argument("--on-window")
    p.add_argument("--mask-keys", action="store_true")
    p.add_argument("--timeout", type=float, default=900)
    p.add_argument("command", nargs=argparse.REMAINDER)
    opts = p.parse_args()
    command = opts.command[1:] if opts.command[:1] == ["--"] else opts.command
    if not command:
        p.error("no wizard to run")
    if not os.environ.get("DISPLAY"):
        p.error("DISPLAY is not set")
    if opts.screenshots:
        os.makedirs(opts.screenshots, exist_ok=True)

    logdir = tempfile.mkdtemp(prefix="autopilot-")
    log = os.path.join(logdir, "dialogs.jsonl")
    open(log, "w").close()
    wizard = subprocess.Popen(command, env=dict(os.environ, ZENITY_JSON_LOG=log), stdin=subprocess.DEVNULL)
    pilot = Autopilot(opts, wizard)
    deadline = time.monotonic() + opts.timeout
    status = None
    try:
        records = follow(log)
        while True:
            done = wizard.poll() is not None
            for rec in next(records):
                pilot.handle(rec)
            if done:
                status = wizard.returncode
                break
            if time.monotonic() > deadline:
                pilot.p.say("autopilot: no end after %d s; ending the wizard" % opts.timeout)
                status = 4
                break
            time.sleep(0.05)
    except Failure as e:
        pilot.p.say("autopilot: %s" % e)
        status = 3
    except KeyboardInterrupt:
        status = 130
    finally:
        if wizard.poll() is None:
            wizard.send_signal(signal.SIGTERM)
            try:
                wizard.wait(10)
            except subprocess.TimeoutExpired:
                wizard.kill()
                wizard.wait()
        pilot.end_background()
        shutil.rmtree(logdir, ignore_errors=True)
    if status == wizard.returncode:
        pilot.p.say()
        pilot.p.say("The wizard ended with exit status %d after %d dialogs." % (status, pilot.index))
    return status


if __name__ == "__main__":
    sys.exit(main())
