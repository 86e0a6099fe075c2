#!/usr/bin/env python3
"""A forwarding HTTP proxy on 127.0.0.1 for the tests.

    forward_proxy.py --port-file FILE --log FILE [--lifetime SECONDS]

It listens on a free port of 127.0.0.1 and writes the port number to the port
file once it accepts connections. A GET with an absolute http URI is sent on
to its host and the answer returned; CONNECT host:port opens a tunnel. Only
loopback hosts are reached (anything else gets 403), so a test never leaves
the machine. Every request line ("GET http://127.0.0.1:5000/v1/models",
"CONNECT 127.0.0.1:5000") is appended to the log as it arrives. The proxy
ends by itself after --lifetime seconds (default 300).
"""

import argparse
import http.client
import http.server
import os
import select
import socket
import threading
import urllib.parse

LOOPBACK = {"127.0.0.1", "localhost", "::1"}
HOP_BY_HOP = {"connection", "keep-alive", "proxy-connection", "proxy-authorization", "te", "trailer",
              "transfer-encoding", "upgrade"}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_lock = threading.Lock()
    log_path = ""

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def note(self):
        with Handler.log_lock, open(Handler.log_path, "a", encoding="utf-8") as log:
            log.write(f"{self.command} {self.path}\n")

    def refuse(self, status, reason):
        self.send_response(status, reason)
        self.send_header("Content-Length", "0")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

    def do_GET(self):
        self.note()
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

    def do_CONNECT(self):
        self.note()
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
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()

    Handler.log_path = args.log
    open(args.log, "a").close()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    timer = threading.Timer(args.lifetime, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
    partial = args.port_file + ".partial"
    with open(partial, "w") as f:
        f.write(f"{server.server_address[1]}\n")
    os.replace(partial, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
