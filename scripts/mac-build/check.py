#!/usr/bin/env python3
"""Compiles and links the Mac app's build with zig, on Linux.

    check.py --cmake-build DIR --state FILE [--jobs N]

DIR is a configure of the build for Darwin whose compiler is zig-c++ beside
this file (scripts/check-mac-build.sh makes it). Its compile_commands.json
is the build's own list of what a Mac compiles: the layers' libraries, the
executables and the generated asset sources of the Apple branch, and the
test suites. Every tests/**/*.cpp that no target of that configure compiles
(the fuzz targets, built in a configuration of their own) is compiled with
the flags of the test support library.

Each translation unit is compiled with its own command, warnings as errors.
The app's objects (everything outside tests/) are then linked against zig's
libSystem for macOS; the link passes when the only symbols left unresolved
are those of the libraries the Mac build brings itself (ALLOWED_UNDEFINED).
The probes in probes/ show first that the toolchain refuses what a Mac
refuses. Each probe is compiled with the app's flags (the include folders
of all its sources on one command) and says in its head what must come of
it:

    // expect: compiles
    // expect: compile error: <text the compiler's message holds>
    // expect: link refuses: <symbol>; <symbol>   (exactly these, demangled)
    // flags: <more flags, after the build's own; @MACOS_MIN@ is the oldest
    //        macOS as a number, 110000 for 11.0>

An object is compiled again only when its command, the toolchain or a file
it read (its depfile) changed; FILE keeps the commands of the objects built.
Prints every failure with the compiler's or linker's words, then
"N passed, N failed"; exits 1 when anything failed.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

HERE = Path(__file__).resolve().parent

# Symbols the Mac build resolves with libraries it brings along: the SDK's
# libcurl, and the static libzip, RE2 and abseil built for the app. C symbols
# by prefix, C++ ones by namespace.
ALLOWED_UNDEFINED = {"C": ("curl_", "zip_"), "C++": ("re2::", "absl::")}


@dataclass
class Unit:
    source: Path
    directory: Path
    args: list  # the whole command, compiler first
    output: Path
    kind: str  # "app", "test" or "probe"
    expect: str = "compiles"  # for probes: "compiles", "compile error", "link refuses"
    expect_text: str = ""
    result: str = ""  # "", "passed" or "failed"
    log: str = ""
    rebuilt: bool = False

    @property
    def key(self):
        return json.dumps(self.args)


@dataclass
class Summary:
    passed: int = 0
    failed: int = 0
    failures: list = field(default_factory=list)

    def add(self, ok, label, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            self.failures.append((label, detail))


def replace_output(args, output):
    out = list(args)
    i = out.index("-o")
    out[i + 1] = str(output)
    return out


def replace_source(args, old, new):
    return [str(new) if a == str(old) else a for a in args]


def load_units(build, root):
    """The translation units of the Darwin configure, each once."""
    entries = json.loads((build / "compile_commands.json").read_text())
    units, seen = [], set()
    tests = root / "tests"
    for entry in entries:
        args = entry.get("arguments") or shlex.split(entry["command"])
        directory = Path(entry["directory"])
        source = Path(entry["file"])
        output = directory / args[args.index("-o") + 1]
        # The same source compiled the same way for two targets (main.cpp of
        # the executable and of the app bundle) is compiled once.
        same = tuple(a for i, a in enumerate(args) if a != "-o" and (i == 0 or args[i - 1] != "-o"))
        if (source, same) in seen:
            continue
        seen.add((source, same))
        kind = "test" if tests in source.parents else "app"
        units.append(Unit(source, directory, args, output, kind))

    template = next((u for u in units if (tests / "support") in u.source.parents), None)
    covered = {u.source for u in units}
    for source in sorted(tests.rglob("*.cpp")):
        if source in covered:
            continue
        if template is None:
            raise SystemExit("check.py: the configure compiles no test support source to take flags from")
        output = build / "mac-check-extra" / (str(source.relative_to(root)) + ".o")
        args = replace_output(replace_source(template.args, template.source, source), output)
        units.append(Unit(source, template.directory, args, output, "test"))
    return units


def include_flags(args):
    """The include folder options of a command, each as a tuple of its words."""
    flags, i = [], 1
    while i < len(args):
        if args[i] in ("-I", "-isystem", "-iquote"):
            flags.append(tuple(args[i : i + 2]))
            i += 2
            continue
        if args[i].startswith(("-I", "-isystem", "-iquote")):
            flags.append((args[i],))
        i += 1
    return flags


def app_template(units):
    """The app's flags, for the probes: the command of its first source with
    the include folders of all its sources added (each layer's library sees
    the headers of its own libraries only)."""
    app = [u for u in units if u.kind == "app"]
    first = app[0]
    seen = set(include_flags(first.args))
    extra = []
    for unit in app[1:]:
        for flag in include_flags(unit.args):
            if flag not in seen:
                seen.add(flag)
                extra.extend(flag)
    i = first.args.index("-o")
    args = first.args[:i] + extra + first.args[i:]
    return Unit(first.source, first.directory, args, first.output, "app")


def load_probes(build, template, minos):
    """The probes, compiled with the app's flags and what their head asks."""
    units = []
    for source in sorted((HERE / "probes").glob("*.cpp")):
        expect, text, extra = "compiles", "", []
        for line in source.read_text().splitlines():
            if line.startswith("// expect: "):
                expect, _, text = line[len("// expect: ") :].partition(": ")
            elif line.startswith("// flags: "):
                extra += shlex.split(line[len("// flags: ") :])
        extra = [a.replace("@MACOS_MIN@", str(version_number(minos))) for a in extra]
        output = build / "mac-check-probes" / (source.name + ".o")
        args = replace_output(replace_source(template.args, template.source, source), output)
        args += extra  # after the build's own flags: the last -mmacosx-version-min counts
        units.append(Unit(source, template.directory, args, output, "probe", expect, text))
    return units


def version_number(version):
    """11.0 -> 110000, as in __ENVIRONMENT_MAC_OS_X_VERSION_MIN_REQUIRED__."""
    parts = [int(p) for p in version.split(".")] + [0, 0]
    return parts[0] * 10000 + parts[1] * 100 + parts[2]


def depfile_inputs(path):
    """The files a depfile lists as read, or None when it is missing."""
    try:
        text = path.read_text()
    except FileNotFoundError:
        return None
    text = text.replace("\\\n", " ")
    _, _, rest = text.partition(": ")
    return [t.replace("\\ ", " ").replace("$$", "$") for t in re.findall(r"(?:\\ |\S)+", rest)]


def up_to_date(unit, state):
    if state.get(str(unit.output)) != unit.key:
        return False
    try:
        built = unit.output.stat().st_mtime_ns
    except FileNotFoundError:
        return False
    inputs = depfile_inputs(Path(str(unit.output) + ".d"))
    if not inputs:
        return False
    for name in inputs:
        try:
            if (unit.directory / name).stat().st_mtime_ns > built:
                return False
        except FileNotFoundError:
            return False
    return True


def compile_unit(unit, state):
    unit.output.parent.mkdir(parents=True, exist_ok=True)
    depfile = str(unit.output) + ".d"
    command = unit.args + ["-MD", "-MF", depfile]
    run = subprocess.run(command, cwd=unit.directory, capture_output=True, text=True)
    unit.rebuilt = True
    unit.log = run.stdout + run.stderr
    if run.returncode == 0:
        state[str(unit.output)] = unit.key
    else:
        state.pop(str(unit.output), None)
        unit.output.unlink(missing_ok=True)
        unit.log = unit.log or f"exit status {run.returncode}"
    unit.result = "passed" if run.returncode == 0 else "failed"


def demangle(symbols):
    """Mach-O symbol names as C or C++ names (the leading _ of C names gone)."""
    names = [s[1:] if s.startswith("_") else s for s in symbols]
    cxx = [n for n in names if n.startswith("_Z")]
    plain = {}
    if cxx:
        out = subprocess.run(["c++filt"], input="\n".join(cxx) + "\n", capture_output=True, text=True, check=True)
        plain = dict(zip(cxx, out.stdout.splitlines()))
    return [(n, plain.get(n, n), n in plain) for n in names]


def cxx_entity(name):
    """The qualified name of a demangled C++ symbol, without return type or parameters."""
    for prefix in ("vtable for ", "typeinfo for ", "typeinfo name for ", "VTT for ", "guard variable for ",
                   "non-virtual thunk to ", "virtual thunk to "):
        if name.startswith(prefix):
            return cxx_entity(name[len(prefix) :])
    depth, words, word = 0, [], ""
    for c in name:
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif depth == 0 and c == "(":
            break
        if depth == 0 and c == " ":
            words.append(word)
            word = ""
        else:
            word += c
    return word


def disallowed(undefined):
    """Those of the unresolved symbols that the Mac build does not resolve."""
    bad = []
    for mangled, plain, is_cxx in demangle(undefined):
        if is_cxx:
            ok = cxx_entity(plain).startswith(ALLOWED_UNDEFINED["C++"])
        else:
            ok = plain.startswith(ALLOWED_UNDEFINED["C"])
        if not ok:
            bad.append(plain)
    return bad


def link(compiler, arch, minos, objects, output):
    """Links objects for macOS: (True, unresolved symbols) when nothing else
    went wrong, (False, what the linker said) otherwise."""
    command = [compiler, "-arch", arch, f"-mmacosx-version-min={minos}", *map(str, objects), "-o", str(output)]
    run = subprocess.run(command, capture_output=True, text=True)
    text = run.stdout + run.stderr
    if run.returncode == 0:
        return True, []
    undefined, other = [], []
    for line in text.splitlines():
        m = re.search(r"undefined reference to symbol '([^']+)'", line)
        if m:
            undefined.append(m.group(1))
        elif "first referenced in" not in line and line.strip() != "error: UndefinedSymbolReference":
            other.append(line)
    if other or not undefined:
        return False, text
    return True, undefined


def read_cache(build):
    values = {}
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        m = re.match(r"^([A-Za-z_0-9]+):[A-Z]+=(.*)$", line)
        if m:
            values[m.group(1)] = m.group(2)
    return values


def toolchain_fingerprint(compiler):
    """Changes when the compiler wrapper, its launcher or zig changes."""
    h = hashlib.sha256()
    for path in (Path(compiler), HERE / "zig-c++"):
        h.update(path.read_bytes())
    zig = os.environ.get("ORVANE_ZIG")
    if zig:
        h.update(subprocess.run([zig, "version"], capture_output=True, text=True).stdout.encode())
    return h.hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cmake-build", required=True, type=Path)
    parser.add_argument("--state", required=True, type=Path)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    opts = parser.parse_args()
    build = opts.cmake_build.resolve()
    cache = read_cache(build)
    root = Path(cache["CMAKE_HOME_DIRECTORY"])
    compiler = cache["CMAKE_CXX_COMPILER"]
    arch = cache["CMAKE_OSX_ARCHITECTURES"]
    minos = cache["CMAKE_OSX_DEPLOYMENT_TARGET"]
    started = time.monotonic()

    units = load_units(build, root)
    probes = load_probes(build, app_template(units), minos)

    try:
        state = json.loads(opts.state.read_text())
    except (FileNotFoundError, ValueError):
        state = {}
    fingerprint = toolchain_fingerprint(compiler)
    if state.get("toolchain") != fingerprint:
        state = {"toolchain": fingerprint}

    summary = Summary()

    # The probes first: a toolchain that lets Linux code through would pass
    # everything below.
    with concurrent.futures.ThreadPoolExecutor(opts.jobs) as pool:
        list(pool.map(lambda u: compile_unit(u, {}), probes))
    for probe in probes:
        label = f"probe {probe.source.name}"
        if probe.expect == "compile error":
            summary.add(probe.result == "failed" and probe.expect_text in probe.log, label,
                        f"should not compile (with \"{probe.expect_text}\"), but: {probe.log or 'it compiled'}")
        elif probe.result != "passed":
            summary.add(False, label, probe.log)
        elif probe.expect == "link refuses":
            ok, undefined = link(compiler, arch, minos, [probe.output], probe.output.with_suffix(".out"))
            bad = sorted(disallowed(undefined)) if ok else []
            want = sorted(probe.expect_text.split("; "))
            summary.add(ok and bad == want, label,
                        f"the link should refuse exactly {want}, it refused {bad or undefined}")
        else:
            summary.add(True, label)

    stale = [u for u in units if not up_to_date(u, state)]
    print(f"Compiling {len(stale)} of {len(units)} sources for {arch} macOS {minos}", flush=True)
    with concurrent.futures.ThreadPoolExecutor(opts.jobs) as pool:
        list(pool.map(lambda u: compile_unit(u, state), stale))
    opts.state.parent.mkdir(parents=True, exist_ok=True)
    opts.state.write_text(json.dumps(state, indent=0))
    for unit in units:
        label = str(unit.source.relative_to(root) if root in unit.source.parents else unit.source)
        summary.add(unit.result != "failed", label, unit.log)

    app = [u for u in units if u.kind == "app"]
    if all(u.result != "failed" for u in app):
        ok, undefined = link(compiler, arch, minos, [u.output for u in app], build / "mac-check-app")
        bad = disallowed(undefined) if ok else []
        detail = undefined if not ok else "unresolved: " + ", ".join(bad)
        summary.add(ok and not bad, "link of the app", detail)
    else:
        summary.add(False, "link of the app", "not tried: a source of the app did not compile")

    for label, detail in summary.failures:
        print(f"FAIL: {label}\n{detail.rstrip()}\n")
    tests = [u for u in units if u.kind == "test"]
    rebuilt = sum(u.rebuilt for u in units)
    print(f"Mac build for {arch} macOS {minos}: {len(app)} app sources, {len(tests)} test sources, "
          f"{len(probes)} probes and the link; {rebuilt} compiled now, {len(units) - rebuilt} up to date; "
          f"{time.monotonic() - started:.0f} s")
    print(f"{summary.passed} passed, {summary.failed} failed")
    return 1 if summary.failed else 0


if __name__ == "__main__":
    sys.exit(main())
