"""What the local HTTP stand-ins share: a request handler that answers in one
write and logs one line per request, binding to 127.0.0.1 while a run that
just ended still holds the port, the options every server takes, and the
serving loop that writes the ready file and stops by itself.

It never binds another address than 127.0.0.1.
"""

import errno
import http.server
import os
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    """GET and HEAD, answered by do_GET through answer().

    A server sets `request_log` (a file, or None) and may override
    log_fields() to shape its log lines.
    """

    request_log = None

    def log_message(self, fmt, *args):
        pass

    def log_fields(self, status):
        return [self.command, self.path, str(status)]

    def record(self, status):
        if self.request_log:
            with open(self.request_log, "a", encoding="utf-8") as f:
                f.write(" ".join(self.log_fields(status)) + "\n")

    def answer(self, status, body, ctype):
        """Logs and sends a whole answer (no body for HEAD) in a single write.

        With headers and body in two writes, a client that reuses the
        connection waits for the body until its delayed acknowledgement of the
        headers arrives (Nagle's algorithm): about 40 ms on every request.
        """
        self.record(status)
        reason = self.responses.get(status, ("",))[0]
        head = ("%s %d %s\r\n" % (self.protocol_version, status, reason) +
                "Server: %s\r\n" % self.version_string() +
                "Date: %s\r\n" % self.date_time_string() +
                "Content-Type: %s\r\n" % ctype +
                "Content-Length: %d\r\n\r\n" % len(body))
        data = head.encode("latin-1", "strict")
        if self.command != "HEAD":
            data += body
        self.wfile.write(data)

    def not_found(self):
        self.answer(404, b"not found\n", "text/plain")

    def do_HEAD(self):  # noqa: N802
        self.do_GET()


def add_common_options(parser):
    parser.add_argument("--log", help='append one line per request')
    parser.add_argument("--ready-file", help='write "ready" to this file once listening')
    parser.add_argument("--max-seconds", type=float, default=600, help="stop by itself after this long")
    parser.add_argument("--bind-wait", type=float, default=30,
                        help="while the port is still taken, try again for up to this long")


def bind(name, port, handler, wait):
    """A threading server on 127.0.0.1:port; exits the program when the port
    stays taken for `wait` seconds or cannot be had at all."""
    http.server.ThreadingHTTPServer.allow_reuse_address = True
    deadline = time.monotonic() + wait
    while True:
        try:
            return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
        except OSError as e:
            if e.errno != errno.EADDRINUSE or time.monotonic() >= deadline:
                sys.stderr.write("%s: port %d: %s\n" % (name, port, e))
                sys.exit(1)
            time.sleep(0.2)


def serve(servers, opts):
    """Serves until --max-seconds have passed or the program is interrupted,
    writing --ready-file once every server is listening; never returns."""
    for s in servers:
        threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
    if opts.ready_file:
        with open(opts.ready_file + ".tmp", "w") as f:
            f.write("ready\n")
        os.replace(opts.ready_file + ".tmp", opts.ready_file)
    try:
        threading.Event().wait(opts.max_seconds)
    except KeyboardInterrupt:
        pass
    for s in servers:
        s.shutdown()
        s.server_close()
    os._exit(0)
