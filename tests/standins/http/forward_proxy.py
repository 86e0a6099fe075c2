#!/usr/bin/python3
"""A user's forwarding HTTP proxy, on 127.0.0.1 only.

    /usr/bin/python3 tests/standins/http/forward_proxy.py --port-file FILE --log FILE [options]

--port-file F    listen on a free port and write its number to F once
                 listening.
--log FILE       append every request line as it arrives, before it is
                 answered: "GET http://127.0.0.1:5000/v1/models",
                 "CONNECT 127.0.0.1:5000".
--ready-file F   write "ready" to F once serving.
--max-seconds N  stop by itself after N seconds (default 600).

A GET with an absolute http URI is sent on to its host and the answer
returned; CONNECT host:port opens a tunnel. Only loopback hosts are reached
(anything else gets 403), so a test never leaves the machine; an unreachable
one gets 502. Other methods get 501.
"""

import argparse
import http.client
import select
import socket
import sys
import urllib.parse

sys.dont_write_bytecode = True  # nothing left behind in the source tree
import local_http  # noqa: E402

LOOPBACK = {"127.0.0.1", "localhost", "::1"}
HOP_BY_HOP = {"connection", "keep-alive", "proxy-connection", "proxy-authorization", "te", "trailer",
              "transfer-encoding", "upgrade"}


class Handler(local_http.Handler):
    protocol_version = "HTTP/1.1"

    def log_fields(self, status):
        return [self.command, self.path]

    def refuse(self, status, reason):
        self.send_response(status, reason)
        self.send_header("Content-Length", "0")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

    def do_HEAD(self):  # noqa: N802
        self.send_error(501, "Unsupported method ('HEAD')")

    def do_GET(self):  # noqa: N802
        self.record(None)
        url = urllib.parse.urlsplit(self.path)
        if url.scheme != "http" or not url.hostname:
            return self.refuse(400, "Absolute http URI expected")
        if url.hostname not in LOOPBACK:
            return self.refuse(403, "Loopback hosts only")
        target = url.path or "/"
        if url.query:
            target += "?" + url.query
        headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_BY_HOP}
        upstream = http.client.HTTPConnection(url.hostname, url.port or 80, timeout=30)
        try:
            upstream.request("GET", target, headers=headers)
            answer = upstream.getresponse()
            body = answer.read()
        except OSError:
            return self.refuse(502, "Upstream unreachable")
        finally:
            upstream.close()
        self.send_response(answer.status, answer.reason)
        for name, value in answer.getheaders():
            if name.lower() not in HOP_BY_HOP and name.lower() != "content-length":
                self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def do_CONNECT(self):  # noqa: N802
        self.record(None)
        host, _, port = self.path.rpartition(":")
        host = host.strip("[]")
        if host not in LOOPBACK or not port.isdigit():
            return self.refuse(403, "Loopback hosts only")
        try:
            upstream = socket.create_connection((host, int(port)), timeout=30)
        except OSError:
            return self.refuse(502, "Upstream unreachable")
        self.send_response(200, "Connection established")
        self.end_headers()
        self.close_connection = True
        peers = {self.connection: upstream, upstream: self.connection}
        try:
            while True:
                ready, _, _ = select.select(list(peers), [], [], 30)
                if not ready:
                    return
                for sock in ready:
                    data = sock.recv(65536)
                    if not data:
                        return
                    peers[sock].sendall(data)
        except OSError:
            return
        finally:
            upstream.close()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    local_http.add_serving_options(p)
    opts = p.parse_args()
    if not opts.port_file:
        p.error("--port-file is required: the proxy listens on a free port")

    Handler.request_log = opts.log
    if opts.log:
        open(opts.log, "a").close()
    server = local_http.bind("forward_proxy", 0, Handler, opts.bind_wait)
    local_http.serve([server], opts)


if __name__ == "__main__":
    main()
