#!/usr/bin/python3
"""A host that stalls, on 127.0.0.1: it accepts every connection and then
never answers and never closes it, the way a filtered route, a TLS handshake
that a firewall swallows or an overloaded mirror looks to a client. Over
HTTPS the client waits in its handshake, over plain HTTP for the answer.

    /usr/bin/python3 tests/standins/http/serve_stall.py --port PORT [options]

--port PORT      listen on this port; may be repeated.
--log FILE       append "PORT accepted" for every connection, at once.
--ready-file F   write "ready" to F once every port is listening.
--max-seconds N  stop by itself after N seconds (default 600).
--bind-wait N    while a port is still taken (a run that just ended), try
                 again for up to N seconds (default 30).

It never binds another address than 127.0.0.1 and never reads or sends a
byte: what the client sent stays unread in the socket.
"""

import argparse
import os
import socket
import sys
import threading
import time

sys.dont_write_bytecode = True  # nothing left behind in the source tree
import local_http  # noqa: E402


def listen(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind(("127.0.0.1", port))
        s.listen(64)
        return s
    except OSError:
        s.close()
        raise


def hold(listener, port, log, held):
    while True:
        conn, _ = listener.accept()
        held.append(conn)  # kept open, never read, until the program ends
        if log:
            with open(log, "a", encoding="utf-8") as f:
                f.write("%d accepted\n" % port)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, action="append", required=True)
    local_http.add_serving_options(p)
    opts = p.parse_args()

    held = []
    for port in opts.port:
        listener = local_http.bind_with("serve_stall", port, opts.bind_wait, lambda: listen(port))
        threading.Thread(target=hold, args=(listener, port, opts.log, held), daemon=True).start()
    local_http.write_ready(opts, opts.port)
    try:
        time.sleep(opts.max_seconds)
    except KeyboardInterrupt:
        pass
    os._exit(0)


if __name__ == "__main__":
    main()
