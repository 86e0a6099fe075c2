#!/usr/bin/python3
"""Homebrew's internet for the sandbox, on 127.0.0.1: its own hosts (the
Homebrew/brew Git remote, the bottle registry, the formula metadata) and the
mirror sites' bottles, metadata and Git remotes, at the addresses of the
build's settings.

    /usr/bin/python3 tests/standins/http/serve_homebrew.py --settings H --site DIR [options]

--settings H     the build's generated orvane/build_settings.h
--site DIR       where the hosts' files are made (afresh) before serving;
                 see homebrew_site.py for what each host holds
--brew FILE      the brew stand-in that Homebrew/brew holds as bin/brew
                 (default: tests/standins/brew)
--tls CERT KEY   the certificate of the https hosts (required when the
                 settings name one)
--fault WORD     fail, stall, trickle, stall half-way or answer an HTTP error
                 for the paths that begin with a prefix (see local_http.py),
                 whichever host they are asked of: stall:/v2/ (the official
                 registry), trickle:50:/api/ (the official metadata),
                 /mirror-a/homebrew-bottles/node- (mirror A's node bottle),
                 stall:/Homebrew/brew/ (the official Git remote); may be
                 repeated
--log FILE       append one line per request: "PORT METHOD PATH RESULT"
                 (RESULT: the status, or the fault played: stall, trickle,
                 half)
--ready-file F   write "ready" to F once every port is listening
--max-seconds N  stop by itself after N seconds (default 600)
--bind-wait N    while a port is still taken (a run that just ended), try
                 again for up to N seconds (default 30)

Each port serves its own folder DIR/PORT/; a path's %XX escapes are decoded,
as a web server does (python@3.11's bottle is asked for as python%403.11-...).
It never binds another address than 127.0.0.1.
"""

import argparse
import os
import sys
import urllib.parse

sys.dont_write_bytecode = True  # nothing left behind in the source tree
import homebrew_site  # noqa: E402
import local_http  # noqa: E402


class Handler(local_http.Handler):
    server_version = "homebrew-standin"
    site = None

    def log_fields(self, status):
        return [str(self.server.server_address[1]), self.command, self.path, str(status)]

    def do_GET(self):  # noqa: N802
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        root = os.path.realpath(os.path.join(self.site, str(self.server.server_address[1])))
        target = os.path.realpath(os.path.join(root, path.lstrip("/")))
        if not target.startswith(root + os.sep) or not os.path.isfile(target):
            return self.not_found()
        with open(target, "rb") as f:
            data = f.read()
        self.answer(200, data, homebrew_site.content_type(path))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--settings", required=True)
    p.add_argument("--site", required=True)
    p.add_argument("--brew", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "brew"))
    p.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    local_http.add_common_options(p)
    opts = p.parse_args()

    site = homebrew_site.build(opts.settings, opts.site, opts.brew)
    ports = site.ports()
    if "https" in ports.values() and not opts.tls:
        raise SystemExit("serve_homebrew: the settings name https hosts: --tls is required")
    Handler.site = os.path.realpath(opts.site)
    Handler.request_log = opts.log
    Handler.faults = local_http.faults(opts)
    servers = []
    for port, scheme in sorted(ports.items()):
        server = local_http.bind("serve_homebrew", port, Handler, opts.bind_wait)
        if scheme == "https":
            local_http.use_tls(server, opts.tls[0], opts.tls[1])
        servers.append(server)
    local_http.serve(servers, opts)


if __name__ == "__main__":
    main()
