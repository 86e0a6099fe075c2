"""What the local HTTP stand-ins share: a request handler that answers in one
write and logs one line per request, the faults a server plays for the paths
a test names, binding to 127.0.0.1 while a run that just ended still holds
the port, TLS, the options every server takes, and the serving loop that
writes the ready file and stops by itself.

Faults (--fault WORD, repeated; the first whose PATH-PREFIX begins the
request's path decides):
  /PREFIX or fail:/PREFIX  404, as a mirror that does not have the file
  status:CODE:/PREFIX      that HTTP status, with a short body
  stall:/PREFIX            the request is read and never answered; the
                           connection stays open until the client closes it
  trickle:RATE:/PREFIX     the headers at once, then the body at RATE bytes a
                           second; a text body (HTML, JSON, a shell script) is
                           padded in front with blank lines so that it lasts
                           at least 20 minutes at that rate, which its reader
                           still accepts
  half:/PREFIX             the headers with the whole Content-Length, half the
                           body, then nothing, the connection held open
The log line's last field says what was done: the status sent, or "stall",
"trickle" or "half".

It never binds another address than 127.0.0.1.
"""

import errno
import http.server
import os
import select
import ssl
import sys
import threading
import time
import urllib.parse

# A trickled text body lasts at least this long at its rate.
TRICKLE_SECONDS = 1200
TRICKLE_PADDING_MAX = 64 << 20


class Fault:
    def __init__(self, kind, prefix, arg=None):
        self.kind, self.prefix, self.arg = kind, prefix, arg


def parse_fault(word):
    """A fault from its word (see the module's text); SystemExit when bad."""
    if word.startswith("/"):
        return Fault("fail", word)
    kind, _, rest = word.partition(":")
    arg = None
    if kind in ("trickle", "status"):
        arg, _, rest = rest.partition(":")
        if not arg.isdigit() or int(arg) <= 0 or (kind == "status" and not 100 <= int(arg) <= 599):
            raise SystemExit("bad fault %r: %s needs a number" % (word, kind))
        arg = int(arg)
    elif kind not in ("fail", "stall", "half"):
        raise SystemExit("bad fault %r: unknown kind %r" % (word, kind))
    if not rest.startswith("/"):
        raise SystemExit("bad fault %r: the path prefix must begin with /" % word)
    return Fault(kind, rest, arg)


def padded(body, ctype, path, rate):
    """The body of a trickle: text padded in front with blank lines."""
    text = "html" in ctype or "json" in ctype or path.endswith(".sh")
    if not text:
        return body
    return b"\n" * min(rate * TRICKLE_SECONDS, TRICKLE_PADDING_MAX) + body


class Handler(http.server.BaseHTTPRequestHandler):
    """GET and HEAD, answered by do_GET through answer().

    A server sets `request_log` (a file, or None) and `faults`, and may
    override log_fields() to shape its log lines.
    """

    request_log = None
    faults = []

    def handle(self):
        # A TLS handshake happens here, in the request's own thread, so that
        # a client that stalls in it holds no one else; a client that goes
        # away is no error of the server's.
        try:
            if isinstance(self.connection, ssl.SSLSocket):
                self.connection.do_handshake()
            super().handle()
        except OSError:
            pass

    def log_message(self, fmt, *args):
        pass

    def log_fields(self, status):
        return [self.command, self.path, str(status)]

    def record(self, status):
        if self.request_log:
            with open(self.request_log, "a", encoding="utf-8") as f:
                f.write(" ".join(self.log_fields(status)) + "\n")

    def fault(self):
        path = urllib.parse.urlsplit(self.path).path
        return next((f for f in self.faults if path.startswith(f.prefix)), None)

    def head(self, status, length, ctype):
        reason = self.responses.get(status, ("",))[0]
        return ("%s %d %s\r\n" % (self.protocol_version, status, reason) +
                "Server: %s\r\n" % self.version_string() +
                "Date: %s\r\n" % self.date_time_string() +
                "Content-Type: %s\r\n" % ctype +
                "Content-Length: %d\r\n\r\n" % length).encode("latin-1", "strict")

    def answer(self, status, body, ctype, delay=0):
        """Logs and sends a whole answer (no body for HEAD) in a single write,
        `delay` seconds after the log line, or plays the fault that the path
        asks for.

        With headers and body in two writes, a client that reuses the
        connection waits for the body until its delayed acknowledgement of the
        headers arrives (Nagle's algorithm): about 40 ms on every request.
        """
        fault = self.fault()
        kind = fault.kind if fault else None
        if kind == "fail":
            status, body, ctype = 404, b"not found\n", "text/plain"
        elif kind == "status":
            status, body, ctype = fault.arg, b"error %d\n" % fault.arg, "text/plain"
        elif kind == "stall":
            self.record("stall")
            return self.hold()
        elif kind == "trickle":
            self.record("trickle")
            return self.trickle(status, padded(body, ctype, self.path, fault.arg), ctype, fault.arg)
        elif kind == "half":
            self.record("half")
            self.wfile.write(self.head(status, len(body), ctype) +
                             (b"" if self.command == "HEAD" else body[:len(body) // 2]))
            return self.hold()
        self.record(status)
        if delay > 0:
            time.sleep(delay)
        data = self.head(status, len(body), ctype)
        if self.command != "HEAD":
            data += body
        self.wfile.write(data)

    def trickle(self, status, body, ctype, rate):
        self.close_connection = True
        try:
            self.wfile.write(self.head(status, len(body), ctype))
            if self.command == "HEAD":
                return
            chunk = max(1, rate // 10)
            start = time.monotonic()
            for sent in range(0, len(body), chunk):
                wait = start + sent / rate - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
                self.wfile.write(body[sent:sent + chunk])
        except OSError:
            pass

    def hold(self):
        """Keeps the connection open, sending nothing, until the client
        closes it (or the server stops)."""
        self.close_connection = True
        try:
            while True:
                ready, _, _ = select.select([self.connection], [], [], 1.0)
                if ready and not self.connection.recv(4096):
                    return
        except (OSError, ValueError):
            return

    def not_found(self):
        self.answer(404, b"not found\n", "text/plain")

    def do_HEAD(self):  # noqa: N802
        self.do_GET()


def add_common_options(parser):
    """The options of a server that plays faults, and add_serving_options."""
    parser.add_argument("--fault", action="append", default=[], metavar="WORD",
                        help="play a fault for the paths it names (see local_http.py); may be repeated")
    parser.add_argument("--fail", action="append", default=[], metavar="PREFIX",
                        help="answer 404 to every path that begins with PREFIX; may be repeated")
    add_serving_options(parser)


def add_serving_options(parser):
    """The options every server takes: its log, ready file and lifetime, and
    how long it waits for a taken port."""
    parser.add_argument("--log", help='append one line per request')
    parser.add_argument("--ready-file", help='write "ready" to this file once listening')
    parser.add_argument("--port-file", help="write the port of each server, one a line, once listening "
                        "(before the ready file): where a port 0 asked for a free one")
    parser.add_argument("--max-seconds", type=float, default=600, help="stop by itself after this long")
    parser.add_argument("--bind-wait", type=float, default=30,
                        help="while the port is still taken, try again for up to this long")


def faults(opts):
    """The faults of the options, --fail ones first."""
    return [Fault("fail", p) for p in opts.fail] + [parse_fault(w) for w in opts.fault]


def bind(name, port, handler, wait):
    """A threading server on 127.0.0.1:port (0: a free port), as bind_with
    makes it."""
    http.server.ThreadingHTTPServer.allow_reuse_address = True
    return bind_with(name, port, wait, lambda: http.server.ThreadingHTTPServer(("127.0.0.1", port), handler))


def bind_with(name, port, wait, make):
    """What make() returns, a listener on 127.0.0.1:port, made again while
    the port is still taken (a run that just ended) for up to `wait`
    seconds; exits the program when the port stays taken or cannot be had at
    all."""
    deadline = time.monotonic() + wait
    while True:
        try:
            return make()
        except OSError as e:
            if e.errno != errno.EADDRINUSE or time.monotonic() >= deadline:
                sys.stderr.write("%s: port %d: %s\n" % (name, port, e))
                sys.exit(1)
            time.sleep(0.2)


def use_tls(server, cert, key):
    """Makes the server speak HTTPS with this certificate; each connection's
    handshake waits for its handler."""
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)


def write_ready(opts, ports=()):
    """Writes `ports` to --port-file, one a line, then "ready" to
    --ready-file, each when one is named, each in one rename."""
    if opts.port_file:
        with open(opts.port_file + ".tmp", "w") as f:
            f.write("".join("%d\n" % port for port in ports))
        os.replace(opts.port_file + ".tmp", opts.port_file)
    if opts.ready_file:
        with open(opts.ready_file + ".tmp", "w") as f:
            f.write("ready\n")
        os.replace(opts.ready_file + ".tmp", opts.ready_file)


def serve(servers, opts):
    """Serves until --max-seconds have passed or the program is interrupted,
    writing --port-file and --ready-file once every server is listening;
    never returns."""
    for s in servers:
        s.daemon_threads = True
        threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
    write_ready(opts, [s.server_address[1] for s in servers])
    try:
        threading.Event().wait(opts.max_seconds)
    except KeyboardInterrupt:
        pass
    for s in servers:
        s.shutdown()
        s.server_close()
    os._exit(0)
