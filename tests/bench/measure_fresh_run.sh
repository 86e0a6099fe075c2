#!/bin/bash
# Measures one run of the wizard on a fresh sandbox Mac where every question
# is accepted (the run of tests/e2e/fresh_machine.sh, with a model service
# that answers at once), and prints:
#   - the wall time of the whole run, and of the wizard's own work: the
#     whole run less the time it waited for modal dialogs and the time it
#     slept while the stand-in installations ran in their Terminal runs;
#   - the child processes the wizard started itself, by program;
#   - the wizard's peak resident memory (VmHWM, read while the final
#     message is shown).
# Not a test: run it by hand with a sandbox build.
#   ORVANE_SETUP=build/x/orvane-setup bash tests/bench/measure_fresh_run.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/lib_sandbox.sh"
sandbox_create || exit 1
sandbox_start_package_index /mirror-b/ || exit 1
sandbox_start_homebrew_installer || exit 1
sandbox_start_model_service --delay 0 --key ts-rejected-0001=401 --key ts-good-key-0001=200 || exit 1

# A zenity in front of the stand-in that notes the wizard's peak memory when
# the final message opens.
cat >"$SANDBOX/bin/zenity-measure" <<'SH'
#!/bin/bash
case "$*" in
  *--info*✓*) grep VmHWM "/proc/$PPID/status" >"$SANDBOX_LOGS/vmhwm" ;;
esac
exec "$ORVANE_SOURCE_DIR/tests/standins/zenity" "$@"
SH
chmod 755 "$SANDBOX/bin/zenity-measure"
ln -sfn "$SANDBOX/bin/zenity-measure" "$SANDBOX/bin/zenity"
export SANDBOX_LOGS ORVANE_SOURCE_DIR

sandbox_answers ok ok ok ok ok text:ts-rejected-0001 text:ts-good-key-0001 item:gpt-4o ok
SANDBOX_WRAPPER=(/usr/bin/strace -f -ttt -T -q -o "$SANDBOX_LOGS/strace"
  -e trace=process,clock_nanosleep,nanosleep,restart_syscall)
sandbox_run_wizard || echo "the wizard exited with status $?"
sandbox_end_terminal_runs
cat "$SANDBOX_LOGS/vmhwm"
/usr/bin/python3 - "$SANDBOX_LOGS/strace" <<'PY'
import collections, os, re, sys

lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
head = re.compile(r"^(\d+)\s+(\d+\.\d+) (.*)$")
recs = [(int(m.group(1)), float(m.group(2)), m.group(3)) for m in map(head.match, lines) if m]
# strace runs the wizard itself: the first process of the trace.
wizard = recs[0][0]
start, end = recs[0][1], max(t for pid, t, _ in recs if pid == wizard)

# Processes (not threads) the wizard made, by pid, with their start time.
children = {}
pending = {}
for pid, t, rest in recs:
    if pid != wizard:
        continue
    call = re.match(r"(?:<\.\.\. )?(clone3?|vfork|fork)\b", rest)
    if not call:
        continue
    if "unfinished" in rest:
        pending[call.group(1)] = rest
        continue
    text = pending.pop(call.group(1), "") + rest
    got = re.search(r"= (\d+)", rest)
    if got and "CLONE_THREAD" not in text:
        children[int(got.group(1))] = {"start": t}

for pid, t, rest in recs:
    c = children.get(pid)
    if c is None:
        continue
    m = re.match(r'execve\("([^"]+)", \[(.*?)\]', rest)
    if m and "prog" not in c:
        c["prog"] = os.path.basename(m.group(1))
        c["argv"] = m.group(2)
    if rest.startswith("+++ exited") or rest.startswith("+++ killed"):
        c["end"] = t

modal = ("--question", "--info", "--warning", "--error", "--entry", "--list")
dialog_wait = sum(c.get("end", end) - c["start"] for c in children.values()
                  if c.get("prog") == "zenity" and any(k in c.get("argv", "") for k in modal))
sleeps = sum(float(d) for pid, t, rest in recs if pid == wizard
             and re.match(r"(?:<\.\.\. )?((clock_)?nanosleep|restart_syscall)", rest)
             for d in re.findall(r"<(\d+\.\d+)>$", rest))
total = end - start
print("whole run (under strace): %.2f s" % total)
print("modal dialogs: %.2f s; sleeping (polling the Terminal runs' markers, letting progress dialogs close): %.2f s" % (dialog_wait, sleeps))
print("the wizard's own work: %.2f s" % (total - dialog_wait - sleeps))
own = [c for c in children.values() if not (c.get("prog") == "zenity" and any(k in c.get("argv", "") for k in modal))]
busy = sum(c.get("end", end) - c["start"] for c in own if c.get("prog") in ("python3.11", "python", "node", "launchctl", "pipx"))
print("  of which waiting for its check programs (python -c, node --version, pipx ensurepath, launchctl): %.2f s" % busy)
print("child processes started by the wizard: %d" % len(children))
for prog, n in collections.Counter(c.get("prog", "?") for c in children.values()).most_common():
    print("  %-12s %d" % (prog, n))
PY
