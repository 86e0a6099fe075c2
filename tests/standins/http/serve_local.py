#!/usr/bin/python3
"""A small local server for the wizard's tests and demo, on 127.0.0.1 only.

    /usr/bin/python3 tests/standins/http/serve_local.py --port PORT [options]

--port PORT      listen on this port; may be repeated to serve the same
                 answers on several ports (two hosts of one file).

--wheels DIR     answer package-index requests: any path that holds
                 "/simple/" is a simple index (PEP 503) of the wheels in DIR,
                 so one server stands for several mirrors
                 (/mirror-b/pypi/simple/, /mirror-c/simple/, /simple/...);
                 each index links the wheels under its own prefix
                 (/mirror-c/simple/orvane-agent/ links
                 /mirror-c/files/NAME.whl, /simple/... /files/NAME.whl), so that a fault can hit one
                 index's wheel only.
--static DIR     serve the files under DIR by their path.
--fail PREFIX    answer 404 to every path that begins with PREFIX (a mirror
                 that does not have the package); may be repeated.
--fault WORD     fail, stall, trickle, stall half-way or answer an HTTP error
                 for the paths that begin with a prefix (see local_http.py:
                 stall:/mirror-c/, trickle:50:/mirror-b/pypi/simple/,
                 half:/mirror-c/files/, status:503:/simple/, /mirror-b/);
                 may be repeated.
--tls CERT KEY   serve HTTPS with this certificate and key (PEM).
--ready-file F   write "ready" to F once the port is listening.
--log FILE       append one line per request: "METHOD PATH RESULT" (RESULT:
                 the status, or the fault played: stall, trickle, half).
--max-seconds N  stop by itself after N seconds (default 600).
--bind-wait N    while the port is still taken (a run that just ended),
                 try again for up to N seconds (default 30).

It never binds another address than 127.0.0.1.
"""

import argparse
import html
import os
import re
import sys
import urllib.parse

sys.dont_write_bytecode = True  # nothing left behind in the source tree
import local_http  # noqa: E402


def normalize(name):
    return re.sub(r"[-_.]+", "-", name).lower()


def wheel_project(filename):
    return normalize(filename.split("-", 1)[0])


class Handler(local_http.Handler):
    server_version = "orvane-local"
    opts = None

    def _file(self, path, ctype):
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            return self.not_found()
        self.answer(200, data, ctype)

    def _wheels(self):
        d = self.opts.wheels
        return sorted(n for n in os.listdir(d) if n.endswith(".whl")) if d and os.path.isdir(d) else []

    def do_GET(self):  # noqa: N802
        path = urllib.parse.urlsplit(self.path).path
        if self.opts.wheels and re.fullmatch(r"(/[^/]+)*/files/[^/]+", path):
            name = os.path.basename(path)
            if name in self._wheels():
                return self._file(os.path.join(self.opts.wheels, name), "application/octet-stream")
            return self.not_found()
        if self.opts.wheels and "/simple/" in path + "/":
            index, rest = (path + "/").split("/simple/", 1)
            rest = rest.strip("/")
            wheels = self._wheels()
            if not rest:
                projects = sorted({wheel_project(w) for w in wheels})
                links = "".join('<a href="%s/">%s</a>\n' % (p, p) for p in projects)
            else:
                project = normalize(rest)
                mine = [w for w in wheels if wheel_project(w) == project]
                if not mine:
                    return self.not_found()
                links = "".join('<a href="%s/files/%s">%s</a>\n' % (index, w, html.escape(w)) for w in mine)
            body = "<!DOCTYPE html><html><body>\n%s</body></html>\n" % links
            return self.answer(200, body.encode("utf-8"), "text/html; charset=utf-8")
        if self.opts.static:
            root = os.path.realpath(self.opts.static)
            target = os.path.realpath(os.path.join(root, path.lstrip("/")))
            if target.startswith(root + os.sep) and os.path.isfile(target):
                return self._file(target, "text/plain; charset=utf-8")
        return self.not_found()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, action="append", required=True)
    p.add_argument("--wheels")
    p.add_argument("--static")
    p.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    local_http.add_common_options(p)
    opts = p.parse_args()

    Handler.opts = opts
    Handler.request_log = opts.log
    Handler.faults = local_http.faults(opts)
    servers = [local_http.bind("serve_local", port, Handler, opts.bind_wait) for port in opts.port]
    for server in servers if opts.tls else []:
        local_http.use_tls(server, opts.tls[0], opts.tls[1])
    local_http.serve(servers, opts)


if __name__ == "__main__":
    main()
