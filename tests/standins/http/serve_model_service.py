#!/usr/bin/python3
"""A stand-in for the Tessaroon model service and its api.json, on 127.0.0.1.

    /usr/bin/python3 tests/standins/http/serve_model_service.py [options]

Model service (--port, default 18082; 0 for a free one):
  GET <any prefix>/v1/models   with "Authorization: Bearer KEY" answers as
                               the key's plan says (see --key), with the
                               OpenAI-style body {"object":"list","data":
                               [{"id":...,"object":"model",...}]}
  GET /tools/dashboard.html    a small key page (what the wizard opens in the
                               browser so the user can create a key)

--key KEY=PLAN   what the service answers to KEY; may be repeated. PLAN is a
                 comma-separated list of answers used one per request, the
                 last one repeated: 200 (the model list), 401 or 403 (the key
                 is refused), any other status (an error with a short body),
                 or "drop" (the connection is closed without an answer).
                 Example: --key ts-flaky=503,200 fails once, then lists.
--other-keys PLAN  the plan of every key without one of its own (default
                 401: refused).
--models FILE    the model ids to list, one a line (default: a built-in list
                 of 36 realistic ids, chat and non-chat ones mixed).
--delay SECONDS  wait this long before answering /v1/models (default 0.3),
                 like a service on the other side of the world.

api.json (--api-json-port, default 18081; 0 for a free one):
  GET /cdn/api.json and GET /raw/api.json, the two locations the wizard and
  the launch script read, answer {"api_base_url": URL}.
--api-base-url URL  the value given (default http://127.0.0.1:PORT)
--api-json-fail NAME  "cdn" or "raw": that location answers 502 with an HTML
                 page instead; may be repeated.
--api-json-dir DIR  the documents as files instead, read again on every
                 request, so that a test can change them between runs:
                 NAME.status (the HTTP status; 404 without the file),
                 NAME.body (the body as it stands; empty without the file)
                 and NAME.delay (seconds to wait after the request is logged,
                 before the answer), NAME being "cdn" or "raw".
--no-api-json    serve no api.json at all.

Common:
--fault WORD       fail, stall, trickle, stall half-way or answer an HTTP
                   error for the paths of both ports that begin with a prefix
                   (see local_http.py); may be repeated
--log FILE         append one line per request: "PORT METHOD PATH KEY RESULT"
                   (KEY is "-" without a bearer header; RESULT the status or
                   the fault played)
--port-file F      write the ports once listening, one a line: the model
                   service's, then api.json's
--ready-file F     write "ready" to F once both ports are listening
--max-seconds N    stop by itself after N seconds (default 600)
--bind-wait N      while a port is still taken by a run that just ended, try
                   again for up to N seconds (default 30)

It never binds another address than 127.0.0.1.
"""

import argparse
import json
import os
import sys
import threading
import time
import urllib.parse

sys.dont_write_bytecode = True  # nothing left behind in the source tree
import local_http  # noqa: E402

# What a service of many providers offers to one key, in its own order:
# chat models of the known families, others, and the embedding, image,
# audio, video, reranking and moderation models that cannot chat.
DEFAULT_MODELS = """
gpt-4o
text-embedding-3-large
claude-3-5-sonnet-20241022
whisper-1
deepseek-chat
gemini-1.5-pro
dall-e-3
Qwen-Max
llama-3.1-70b-instruct
tts-1-hd
mistral-large-latest
gpt-4o-mini
claude-3-haiku-20240307
text-embedding-3-small
deepseek-reasoner
o1-mini
gemini-2.0-flash
qwen2.5-72b-instruct
stable-diffusion-xl
chatgpt-4o-latest
Meta-Llama-3-8B-Instruct
bge-reranker-v2-m3
glm-4-plus
FLUX.1-dev
moonshot-v1-8k
gpt-4o-mini-tts
Claude-3-Opus
sora-1.0-turbo
omni-moderation-latest
yi-large
kling-v1
doubao-pro-32k
mistral-small-latest
speech-02-hd
GPT-4
ernie-4.0-8k
""".split()


class Plans:
    """Answers per key, taken in order; the last one repeats."""

    def __init__(self, specs, others):
        self.lock = threading.Lock()
        self.plans = {}
        self.used = {}
        for spec in specs:
            key, sep, plan = spec.partition("=")
            if not sep or not key or not plan:
                raise SystemExit("serve_model_service: --key wants KEY=PLAN, got %r" % spec)
            self.plans[key] = self.answers(plan, spec)
        self.others = self.answers(others, "--other-keys " + others)

    @staticmethod
    def answers(plan, spec):
        answers = plan.split(",")
        for a in answers:
            if a != "drop" and not (a.isdigit() and 100 <= int(a) <= 599):
                raise SystemExit("serve_model_service: bad answer %r in %r" % (a, spec))
        return answers

    def next(self, key):
        with self.lock:
            answers = self.plans.get(key, self.others)
            n = self.used.get(key, 0)
            self.used[key] = n + 1
            return answers[min(n, len(answers) - 1)]


def make_handler(opts, plans, models, port, api_json):
    class Handler(local_http.Handler):
        server_version = "tessaroon-standin"
        protocol_version = "HTTP/1.1"
        request_log = opts.log
        faults = local_http.faults(opts)

        def log_fields(self, status):
            return [str(self.port), self.command, self.path, self.key or "-", str(status)]

        def _json(self, status, value):
            body = (json.dumps(value, ensure_ascii=False) + "\n").encode("utf-8")
            self.answer(status, body, "application/json")

        def do_GET(self):  # noqa: N802
            self.key = None  # the bearer key of this request, once read; one connection serves many
            path = urllib.parse.urlsplit(self.path).path
            if api_json:
                name = {"/cdn/api.json": "cdn", "/raw/api.json": "raw"}.get(path)
                if name is None:
                    return self.not_found()
                if opts.api_json_dir:
                    return self._document(name)
                if name in opts.api_json_fail:
                    return self.answer(502, b"<html><body>502 Bad Gateway</body></html>\n", "text/html")
                return self._json(200, {"api_base_url": opts.api_base_url})
            if path == "/tools/dashboard.html":
                page = ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>Tessaroon</title></head>"
                        "<body><h1>令牌</h1><p>Stand-in key page: any key given to the service with "
                        "--key works here.</p></body></html>\n")
                return self.answer(200, page.encode("utf-8"), "text/html; charset=utf-8")
            if path.rstrip("/").endswith("/v1/models"):
                return self._models()
            self.not_found()

        def _document(self, name):
            def read(suffix, default):
                try:
                    with open(os.path.join(opts.api_json_dir, name + suffix), "rb") as f:
                        return f.read()
                except FileNotFoundError:
                    return default

            status = int(read(".status", b"404"))
            self.answer(status, read(".body", b""), "application/json", delay=float(read(".delay", b"0")))

        def _models(self):
            auth = self.headers.get("Authorization", "")
            key = auth[len("Bearer "):] if auth.startswith("Bearer ") else ""
            self.key = key
            answer = plans.next(key) if key else "401"
            if opts.delay > 0:
                time.sleep(opts.delay)
            if answer == "drop":
                self.record("drop")
                self.close_connection = True
                try:
                    self.connection.shutdown(2)
                except OSError:
                    pass
                return
            status = int(answer)
            if status == 200:
                created = 1700000000
                data = [{"id": m, "object": "model", "created": created + i, "owned_by": "tessaroon"}
                        for i, m in enumerate(models)]
                return self._json(200, {"object": "list", "data": data})
            if status in (401, 403):
                message = "无效的令牌" if status == 401 else "该令牌无权访问"
                return self._json(status, {"error": {"message": message, "type": "invalid_request_error"}})
            self._json(status, {"error": {"message": "upstream unavailable", "type": "server_error"}})

    Handler.port = port
    return Handler


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, default=18082)
    p.add_argument("--api-json-port", type=int, default=18081)
    p.add_argument("--api-base-url")
    p.add_argument("--api-json-fail", action="append", default=[], choices=["cdn", "raw"])
    p.add_argument("--api-json-dir")
    p.add_argument("--no-api-json", action="store_true")
    p.add_argument("--key", action="append", default=[])
    p.add_argument("--other-keys", default="401")
    p.add_argument("--models")
    p.add_argument("--delay", type=float, default=0.3)
    local_http.add_common_options(p)
    opts = p.parse_args()
    if opts.api_base_url is None:
        opts.api_base_url = "http://127.0.0.1:%d" % opts.port

    models = DEFAULT_MODELS
    if opts.models:
        with open(opts.models, encoding="utf-8") as f:
            models = [line.strip() for line in f if line.strip()]
    plans = Plans(opts.key, opts.other_keys)

    # Each handler logs the port its server listens on, known once bound.
    name = "serve_model_service"
    ports = [opts.port] + ([] if opts.no_api_json else [opts.api_json_port])
    servers = []
    for i, port in enumerate(ports):
        handler = make_handler(opts, plans, models, port, i == 1)
        servers.append(local_http.bind(name, port, handler, opts.bind_wait))
        handler.port = servers[-1].server_address[1]
    local_http.serve(servers, opts)


if __name__ == "__main__":
    main()
