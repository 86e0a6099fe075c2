#!/usr/bin/python3
"""The files that Homebrew's hosts serve, for the sandbox build's addresses.

    /usr/bin/python3 tests/standins/http/homebrew_site.py --settings H OUT_DIR

H is the build's generated orvane/build_settings.h; every Homebrew address
it names must be http(s)://127.0.0.1:PORT/PATH. OUT_DIR/PORT/PATH... then
holds what that host serves (serve_homebrew.py serves it):

  the formula metadata   formula.jws.json (and Homebrew's other metadata
                         files: cask.jws.json, formula_tap_migrations.jws.json,
                         cask_tap_migrations.jws.json) under the official
                         metadata address and both mirrors' ones: a JSON list
                         of {"name", "versions": {"stable"}, "bottle":
                         {"stable": {"rebuild", "files": {TAG: {"sha256"}}}}}
                         for python@3.11, node and pipx (JSON, so that
                         leading blank lines do not change it)
  the official registry  IMAGE/manifests/VERSION (an OCI image index) and
                         IMAGE/blobs/sha256:SHA (the bottle) under the
                         official bottle address; IMAGE is the formula with
                         "@" as "/" (python/3.11)
  the mirrors' bottles   FORMULA-VERSION.TAG.bottle.tar.gz under each
                         mirror's bottle address, and no manifests, as the
                         public mirrors serve none
  Homebrew/brew          a bare Git repository for the dumb HTTP protocol
                         (static files after `git update-server-info`) at the
                         official remote and at both mirrors' remotes: branch
                         main, tag VERSION, holding bin/brew (the brew
                         stand-in) and a README

TAG is arm64_sonoma. Every bottle is a gzipped tar of about 256 KiB that
does not compress, so that a slow line takes as long over it as over a small
real bottle. The output is the same on every run.
"""

import argparse
import gzip
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import urllib.parse

TAG = "arm64_sonoma"
FORMULAS = [("python@3.11", "3.11.12"), ("node", "23.6.0"), ("pipx", "1.7.1")]
HOMEBREW_VERSION = "6.0.18"
BOTTLE_BYTES = 256 << 10
METADATA = ["formula.jws.json", "cask.jws.json", "formula_tap_migrations.jws.json",
            "cask_tap_migrations.jws.json"]
GIT_DATE = "2026-07-20T12:00:00+00:00"


def read_settings(path):
    """The string and string-list settings of a generated build_settings.h."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    settings = {}
    for name, value in re.findall(r"\b(\w+) = (\{[^}]*\}|\"(?:[^\"\\]|\\.)*\");", text):
        items = [bytes(s, "utf-8").decode("unicode_escape") for s in re.findall(r'"((?:[^"\\]|\\.)*)"', value)]
        settings[name] = items if value.startswith("{") else items[0]
    return settings


class Address:
    """A local address: its scheme, port and path (without a trailing /)."""

    def __init__(self, url):
        parts = urllib.parse.urlsplit(url)
        if parts.hostname != "127.0.0.1" or not parts.port or parts.scheme not in ("http", "https"):
            raise SystemExit("homebrew_site: %r is not an http(s)://127.0.0.1:PORT/ address" % url)
        self.url, self.scheme, self.port, self.path = url, parts.scheme, parts.port, parts.path.rstrip("/")

    def file(self, out, *rest):
        return os.path.join(out, str(self.port), self.path.lstrip("/"), *rest)


class Site:
    """Homebrew's addresses in the build's settings."""

    def __init__(self, settings):
        self.official_api = Address(settings["homebrewOfficialAPIDomain"])
        self.official_bottles = Address(settings["homebrewOfficialBottleDomain"])
        self.official_git = Address(settings["homebrewOfficialBrewGitRemote"])
        self.mirror_apis = [Address(u) for u in settings["homebrewAPIDomains"][1:]]
        self.mirror_bottles = [Address(u) for u in settings["homebrewBottleDomains"][1:]]
        self.mirror_gits = [Address(u) for u in settings["homebrewBrewGitRemotes"][1:]]

    def addresses(self):
        return ([self.official_api, self.official_bottles, self.official_git] + self.mirror_apis +
                self.mirror_bottles + self.mirror_gits)

    def ports(self):
        """{port: scheme}; SystemExit when one port is asked for both."""
        ports = {}
        for a in self.addresses():
            if ports.setdefault(a.port, a.scheme) != a.scheme:
                raise SystemExit("homebrew_site: port %d is both http and https" % a.port)
        return ports


def image_name(formula):
    return formula.replace("@", "/").replace("+", "x")


def bottle_file_name(formula, version):
    return "%s-%s.%s.bottle.tar.gz" % (formula, version, TAG)


def bottle(formula, version):
    """A gzipped tar holding FORMULA/VERSION/ with bytes that do not compress."""
    noise = bytearray()
    block = hashlib.sha256(("%s %s" % (formula, version)).encode()).digest()
    while len(noise) < BOTTLE_BYTES:
        block = hashlib.sha256(block).digest()
        noise += block
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        for name, data in [("INSTALL_RECEIPT.json", b'{"homebrew_version":"%s"}\n' % HOMEBREW_VERSION.encode()),
                           ("share/noise", bytes(noise))]:
            info = tarfile.TarInfo("%s/%s/%s" % (formula, version, name))
            info.size, info.mtime, info.mode = len(data), 1784548800, 0o644
            tar.addfile(info, io.BytesIO(data))
    out = io.BytesIO()
    with gzip.GzipFile(fileobj=out, mode="wb", mtime=0) as gz:
        gz.write(raw.getvalue())
    return out.getvalue()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def git(*args, cwd=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith("GIT_")}
    env.update(GIT_CONFIG_NOSYSTEM="1", GIT_CONFIG_GLOBAL=os.devnull, GIT_AUTHOR_NAME="BrewTestBot",
               GIT_AUTHOR_EMAIL="brewtestbot@localhost", GIT_COMMITTER_NAME="BrewTestBot",
               GIT_COMMITTER_EMAIL="brewtestbot@localhost", GIT_AUTHOR_DATE=GIT_DATE,
               GIT_COMMITTER_DATE=GIT_DATE)
    subprocess.run(["/usr/bin/git", *args], cwd=cwd, env=env, check=True, stdout=subprocess.DEVNULL)


def brew_repository(out, brew):
    """Homebrew/brew as a work tree in OUT/.build/brew."""
    work = os.path.join(out, ".build", "brew")
    os.makedirs(os.path.join(work, "bin"))
    shutil.copyfile(brew, os.path.join(work, "bin", "brew"))
    os.chmod(os.path.join(work, "bin", "brew"), 0o755)
    write(os.path.join(work, "README.md"), b"# Homebrew (stand-in)\n")
    git("-c", "init.defaultBranch=main", "init", "--quiet", cwd=work)
    git("add", "-A", cwd=work)
    git("commit", "--quiet", "-m", "Homebrew %s" % HOMEBREW_VERSION, cwd=work)
    git("tag", HOMEBREW_VERSION, cwd=work)
    return work


def build(settings_file, out, brew):
    """Writes the site into OUT (made afresh); returns the Site."""
    site = Site(read_settings(settings_file))
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    metadata = []
    for formula, version in FORMULAS:
        data = bottle(formula, version)
        sha = hashlib.sha256(data).hexdigest()
        metadata.append({"name": formula, "full_name": formula, "versions": {"stable": version}, "revision": 0,
                         "bottle": {"stable": {"rebuild": 0, "root_url": site.official_bottles.url,
                                               "files": {TAG: {"cellar": ":any", "sha256": sha}}}}})
        image = image_name(formula)
        manifest = {"schemaVersion": 2, "mediaType": "application/vnd.oci.image.index.v1+json", "manifests": [{
            "mediaType": "application/vnd.oci.image.manifest.v1+json",
            "digest": "sha256:" + hashlib.sha256(sha.encode()).hexdigest(), "size": 1024,
            "platform": {"architecture": "arm64", "os": "darwin", "os.version": "macOS 14"},
            "annotations": {"org.opencontainers.image.ref.name": "%s.%s" % (version, TAG),
                            "sh.brew.bottle.digest": sha, "sh.brew.bottle.size": str(len(data)),
                            "sh.brew.tab": json.dumps({"homebrew_version": HOMEBREW_VERSION})}}]}
        write(site.official_bottles.file(out, image, "manifests", version),
              (json.dumps(manifest, indent=2) + "\n").encode())
        write(site.official_bottles.file(out, image, "blobs", "sha256:" + sha), data)
        for mirror in site.mirror_bottles:
            write(mirror.file(out, bottle_file_name(formula, version)), data)
    contents = {"formula.jws.json": metadata, "cask.jws.json": [], "formula_tap_migrations.jws.json": {},
                "cask_tap_migrations.jws.json": {}}
    for api in [site.official_api] + site.mirror_apis:
        for name in METADATA:
            write(api.file(out, name), (json.dumps(contents[name], indent=1) + "\n").encode())
    work = brew_repository(out, brew)
    for remote in [site.official_git] + site.mirror_gits:
        bare = remote.file(out)
        os.makedirs(os.path.dirname(bare), exist_ok=True)
        git("clone", "--bare", "--no-local", "--quiet", work, bare)
        git("update-server-info", cwd=bare)
    return site


def content_type(path):
    """What a host says its file is."""
    if path.endswith(".json"):
        return "application/json"
    if "/manifests/" in path:
        return "application/vnd.oci.image.index.v1+json"
    if path.endswith("/info/refs") or path.endswith("/HEAD"):
        return "text/plain"
    return "application/octet-stream"


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--settings", required=True)
    p.add_argument("--brew", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "brew"))
    p.add_argument("out")
    opts = p.parse_args()
    site = build(opts.settings, opts.out, opts.brew)
    for a in site.addresses():
        print(a.url)


if __name__ == "__main__":
    main()
