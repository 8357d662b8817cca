#!/usr/bin/python3
"""A fake of the Pelun platform server for the integration and e2e tiers.

It serves the static test pages under tests/e2e/pages for every host name, records every
request it receives, collects the findings that test pages post to /__report, injects faults on
demand and hosts route plug-ins (every routes_*.py beside this file). It speaks HTTP/1.1 over
TLS and over plain TCP with the same routes. See README.md beside this file for the contract.

Standard library only: it runs on Debian's /usr/bin/python3 with nothing installed.
"""

import argparse
import base64
import importlib.util
import json
import mimetypes
import os
import re
import socket
import ssl
import struct
import sys
import threading
import time
import traceback
import urllib.parse
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PAGES = os.path.normpath(os.path.join(HERE, "..", "pages"))

CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".htm": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json",
    ".txt": "text/plain; charset=utf-8",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".jpg": "image/jpeg",
    ".jpeg": "image/jpeg",
    ".gif": "image/gif",
    ".ico": "image/x-icon",
    ".webp": "image/webp",
    ".wasm": "application/wasm",
    ".woff2": "font/woff2",
    ".zip": "application/zip",
    ".deb": "application/vnd.debian.binary-package",
    ".bin": "application/octet-stream",
}

FAULT_ACTIONS = ("status", "head_delay", "stall_body", "reset", "raw_body")


def log(message):
    sys.stderr.write(time.strftime("%H:%M:%S ") + message + "\n")
    sys.stderr.flush()


class Request:
    """What a route handler sees of one request."""

    def __init__(self, handler, body):
        self._handler = handler
        self.server = handler.server.platform
        self.scheme = handler.server.scheme
        self.port = handler.server.server_address[1]
        self.method = handler.command
        split = urllib.parse.urlsplit(handler.path)
        self.path = split.path
        self.raw_query = split.query
        self.query_list = urllib.parse.parse_qsl(split.query, keep_blank_values=True)
        # First value wins when a name is repeated; query_list keeps them all.
        self.query = {}
        for name, value in self.query_list:
            self.query.setdefault(name, value)
        self.header_list = [[k, v] for k, v in handler.headers.items()]
        self.headers = {}
        for name, value in handler.headers.items():
            key = name.lower()
            self.headers[key] = value if key not in self.headers else self.headers[key] + ", " + value
        host = self.headers.get("host", "")
        if host.startswith("["):
            host = host[: host.find("]") + 1]
        elif ":" in host:
            host = host.rsplit(":", 1)[0]
        self.host = host.lower()
        self.body = body
        self.client = handler.client_address

    def text(self):
        return self.body.decode("utf-8")

    def json(self):
        return json.loads(self.body.decode("utf-8"))

    def record(self):
        entry = {
            "time": time.time(),
            "scheme": self.scheme,
            "host": self.host,
            "port": self.port,
            "method": self.method,
            "path": self.path,
            "query": self.query,
            "query_list": self.query_list,
            "raw_query": self.raw_query,
            "headers": self.headers,
            "header_list": self.header_list,
        }
        try:
            entry["body"] = self.body.decode("utf-8")
            entry["body_encoding"] = "text"
        except UnicodeDecodeError:
            entry["body"] = base64.b64encode(self.body).decode("ascii")
            entry["body_encoding"] = "base64"
        return entry


class Fault:
    def __init__(self, fault_id, spec):
        if not isinstance(spec, dict):
            raise ValueError("a fault is a JSON object")
        self.id = fault_id
        self.spec = spec
        self.action = spec.get("action")
        if self.action not in FAULT_ACTIONS:
            raise ValueError("action must be one of " + ", ".join(FAULT_ACTIONS))
        if not isinstance(spec.get("path"), str):
            raise ValueError("path (a regular expression) is required")
        self.path = re.compile(spec["path"])
        self.method = spec.get("method")
        self.host = spec.get("host")
        self.times = spec.get("times")
        if self.times is not None and (not isinstance(self.times, int) or self.times < 1):
            raise ValueError("times must be a positive whole number")
        self.hits = 0
        if self.action in ("status", "raw_body") and not isinstance(spec.get("status"), int):
            raise ValueError(self.action + " needs a whole-number status")
        if self.action in ("head_delay", "stall_body"):
            if not isinstance(spec.get("seconds"), (int, float)):
                raise ValueError(self.action + " needs seconds")
        if not isinstance(spec.get("head_seconds", 0), (int, float)):
            raise ValueError("head_seconds must be a number")

    def matches(self, req):
        if self.times is not None and self.hits >= self.times:
            return False
        if self.method and self.method.upper() != req.method:
            return False
        if self.host and self.host.lower() != req.host:
            return False
        return self.path.fullmatch(req.path) is not None

    def describe(self):
        out = dict(self.spec)
        out["id"] = self.id
        out["hits"] = self.hits
        return out


class Platform:
    """State shared by both listeners: records, reports, faults and routes."""

    def __init__(self, pages_dir):
        self.pages_dir = os.path.realpath(pages_dir)
        self.lock = threading.Lock()
        self.changed = threading.Condition(self.lock)
        self.requests = []
        self.reports = []
        self.faults = []
        self.next_fault_id = 1
        self.routes = []
        self.reset_hooks = []

    # Plug-in interface -------------------------------------------------------------------------

    def route(self, method, path_regex):
        """Decorator: handler(req) -> (status, headers, body). The regex must match the whole
        path (no query). method "*" matches any method."""
        pattern = re.compile(path_regex)

        def decorate(fn):
            self.routes.append((method.upper(), pattern, fn))
            return fn

        return decorate

    def on_reset(self, fn):
        """Registers fn() to run on POST /__test/reset, so plug-ins can clear their own state."""
        self.reset_hooks.append(fn)
        return fn

    def load_plugins(self, folder):
        for name in sorted(os.listdir(folder)):
            if not (name.startswith("routes_") and name.endswith(".py")):
                continue
            path = os.path.join(folder, name)
            spec = importlib.util.spec_from_file_location(name[:-3], path)
            module = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(module)
            module.register(self)
            log("loaded route plug-in " + name)

    # State ---------------------------------------------------------------------------------------

    def reset(self):
        with self.lock:
            self.requests.clear()
            self.reports.clear()
            self.faults.clear()
            self.changed.notify_all()
        for hook in self.reset_hooks:
            hook()

    def record(self, entry):
        with self.lock:
            self.requests.append(entry)
            self.changed.notify_all()

    def add_report(self, entry):
        with self.lock:
            self.reports.append(entry)
            self.changed.notify_all()

    def add_fault(self, spec):
        with self.lock:
            fault = Fault(self.next_fault_id, spec)
            self.next_fault_id += 1
            self.faults.append(fault)
            return fault.id

    def take_fault(self, req):
        with self.lock:
            for fault in self.faults:
                if fault.matches(req):
                    fault.hits += 1
                    return fault
        return None

    def find_route(self, req):
        allowed = False
        for method, pattern, fn in self.routes:
            if pattern.fullmatch(req.path):
                if method in ("*", req.method) or (method == "GET" and req.method == "HEAD"):
                    return fn, True
                allowed = True
        return None, allowed


def normalise_body(body, headers):
    """Turns a handler's body into bytes, setting a content type when the handler gave none."""
    names = {k.lower() for k in headers}
    if isinstance(body, (dict, list)):
        if "content-type" not in names:
            headers["Content-Type"] = "application/json"
        return json.dumps(body).encode("utf-8")
    if isinstance(body, str):
        if "content-type" not in names:
            headers["Content-Type"] = "text/plain; charset=utf-8"
        return body.encode("utf-8")
    if body is None:
        return b""
    if hasattr(body, "__next__"):
        # A body that a route streams piece by piece; the route sets Content-Length itself.
        return body
    return bytes(body)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "PelunFake/1"
    sys_version = ""

    def log_message(self, fmt, *args):
        # Only the request line's method and path reach the log: queries and bodies may hold
        # tickets or tokens that the tests send.
        pass

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (ConnectionError, ssl.SSLError, socket.timeout, BrokenPipeError):
            self.close_connection = True

    # Every method goes through one place.
    def do_GET(self):
        self.dispatch()

    do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = do_GET

    def read_body(self):
        length = self.headers.get("Content-Length")
        if length is not None:
            return self.rfile.read(int(length))
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            chunks = []
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    break
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
            return b"".join(chunks)
        return b""

    def dispatch(self):
        platform = self.server.platform
        req = Request(self, self.read_body())
        control = req.path.startswith("/__test/") or req.path == "/__report" or req.path.startswith("/__report/")
        log("%s %s://%s%s" % (req.method, req.scheme, req.host, req.path))
        if control:
            self.control(req)
            return
        platform.record(req.record())
        fault = platform.take_fault(req)
        if fault is not None:
            self.apply_fault(fault, req)
            return
        self.reply(*self.normal_reply(req), head_only=req.method == "HEAD")

    # Normal replies ------------------------------------------------------------------------------

    def normal_reply(self, req):
        platform = self.server.platform
        fn, path_known = platform.find_route(req)
        if fn is not None:
            try:
                result = fn(req)
            except Exception:
                log("route failed:\n" + traceback.format_exc())
                return 500, {}, "route handler failed\n"
            if len(result) == 2:
                status, body = result
                headers = {}
            else:
                status, headers, body = result
            headers = dict(headers or {})
            return status, headers, normalise_body(body, headers)
        if path_known:
            return 405, {}, b"method not allowed\n"
        if req.method not in ("GET", "HEAD"):
            return 404, {"Content-Type": "text/plain; charset=utf-8"}, b"not found\n"
        return self.static(req.path)

    def static(self, path):
        root = self.server.platform.pages_dir
        rel = urllib.parse.unquote(path).lstrip("/")
        candidate = os.path.realpath(os.path.join(root, rel))
        if candidate != root and not candidate.startswith(root + os.sep):
            return 404, {"Content-Type": "text/plain; charset=utf-8"}, b"not found\n"
        for option in (candidate, candidate + ".html", os.path.join(candidate, "index.html")):
            if os.path.isfile(option):
                ext = os.path.splitext(option)[1].lower()
                ctype = CONTENT_TYPES.get(ext) or mimetypes.guess_type(option)[0] or "application/octet-stream"
                with open(option, "rb") as f:
                    data = f.read()
                return 200, {"Content-Type": ctype, "Cache-Control": "no-store"}, data
        return 404, {"Content-Type": "text/plain; charset=utf-8"}, b"not found\n"

    def send_head(self, status, headers, length):
        try:
            reason = HTTPStatus(status).phrase
        except ValueError:
            reason = "Status"
        lines = ["HTTP/1.1 %d %s" % (status, reason)]
        names = {k.lower() for k in headers}
        if "date" not in names:
            lines.append("Date: " + self.date_time_string())
        lines.append("Server: " + self.server_version)
        for name, value in headers.items():
            lines.append("%s: %s" % (name, value))
        if "content-length" not in names:
            lines.append("Content-Length: %d" % length)
        if self.close_connection:
            lines.append("Connection: close")
        self.wfile.write(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))

    def reply(self, status, headers, body, head_only=False):
        if isinstance(body, str):
            body = body.encode("utf-8")
        if self.headers.get("Connection", "").lower() == "close":
            self.close_connection = True
        if hasattr(body, "__next__"):
            self.send_head(status, headers, 0)
            for piece in ([] if head_only else body):
                self.wfile.write(piece)
                self.wfile.flush()
            self.wfile.flush()
            return
        self.send_head(status, headers, len(body))
        if not head_only:
            self.wfile.write(body)
        self.wfile.flush()

    # Faults --------------------------------------------------------------------------------------

    def apply_fault(self, fault, req):
        spec = fault.spec
        log("fault %d (%s) on %s" % (fault.id, fault.action, req.path))
        if fault.action == "reset":
            self.reset_connection()
        elif fault.action == "status":
            headers = dict(spec.get("headers") or {})
            body = normalise_body(spec.get("body", ""), headers)
            self.reply(spec["status"], headers, body)
        elif fault.action == "raw_body":
            headers = dict(spec.get("headers") or {})
            if not any(k.lower() == "content-type" for k in headers):
                headers["Content-Type"] = "application/json"
            if "body_base64" in spec:
                body = base64.b64decode(spec["body_base64"])
            else:
                body = str(spec.get("body", "")).encode("utf-8")
            self.reply(spec["status"], headers, body)
        elif fault.action == "head_delay":
            self.wfile.flush()
            time.sleep(float(spec["seconds"]))
            self.reply(*self.normal_reply(req), head_only=req.method == "HEAD")
        elif fault.action == "stall_body":
            if "status" in spec or "body" in spec:
                headers = dict(spec.get("headers") or {})
                status = spec.get("status", 200)
                body = normalise_body(spec.get("body", ""), headers)
            else:
                status, headers, body = self.normal_reply(req)
            if len(body) < 2:
                body = body + b" " * (64 - len(body))
            self.close_connection = True
            # A late head lets a test tell a body deadline counted from the head from one
            # counted from the request.
            time.sleep(float(spec.get("head_seconds", 0)))
            self.send_head(status, headers, len(body))
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            time.sleep(float(spec["seconds"]))
            self.drop_connection(reset=False)

    def reset_connection(self):
        """Closes the connection with a TCP reset (SO_LINGER with a zero time-out)."""
        self.drop_connection(reset=True)

    def drop_connection(self, reset):
        self.close_connection = True
        if reset:
            try:
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            except OSError:
                pass
        # Nothing more may be written: the handler's finish() would flush into a closed socket.
        self.wfile = _Sink()
        raw = self.connection
        if isinstance(raw, ssl.SSLSocket):
            # Close the descriptor without a TLS close_notify so that the peer sees the reset.
            fd = raw.detach()
            socket.socket(fileno=fd).close()
        else:
            raw.close()

    # Control endpoints ---------------------------------------------------------------------------

    def control(self, req):
        platform = self.server.platform
        cors = {
            "Access-Control-Allow-Origin": "*",
            "Access-Control-Allow-Methods": "GET, POST, OPTIONS",
            "Access-Control-Allow-Headers": self.headers.get("Access-Control-Request-Headers", "*"),
            "Access-Control-Max-Age": "600",
        }
        if req.method == "OPTIONS":
            self.reply(204, cors, b"")
            return
        if req.path == "/__report" or req.path.startswith("/__report/"):
            if req.method != "POST":
                self.reply(405, cors, b"POST a JSON body\n")
                return
            entry = {
                "time": time.time(),
                "scheme": req.scheme,
                "host": req.host,
                "path": req.path,
                "origin": req.headers.get("origin"),
                "referer": req.headers.get("referer"),
            }
            try:
                entry["body"] = req.json()
            except (ValueError, UnicodeDecodeError):
                entry["body"] = None
                entry["text"] = req.body.decode("utf-8", "replace")
            platform.add_report(entry)
            self.reply(204, cors, b"")
            return
        if req.path == "/__test/requests" and req.method == "GET":
            with platform.lock:
                data = list(platform.requests)
            self.reply(*self.as_json(200, data))
        elif req.path == "/__test/reports" and req.method == "GET":
            with platform.lock:
                data = list(platform.reports)
            self.reply(*self.as_json(200, data))
        elif req.path == "/__test/reset" and req.method == "POST":
            platform.reset()
            self.reply(*self.as_json(200, {"ok": True}))
        elif req.path == "/__test/faults" and req.method == "POST":
            try:
                fault_id = platform.add_fault(req.json())
            except (ValueError, re.error, UnicodeDecodeError) as e:
                self.reply(*self.as_json(400, {"error": str(e)}))
                return
            self.reply(*self.as_json(200, {"id": fault_id}))
        elif req.path == "/__test/faults" and req.method == "GET":
            with platform.lock:
                data = [f.describe() for f in platform.faults]
            self.reply(*self.as_json(200, data))
        elif req.path == "/__test/ping":
            self.reply(*self.as_json(200, {"ok": True, "scheme": req.scheme}))
        else:
            fn, _ = platform.find_route(req)
            if fn is None:
                self.reply(404, {"Content-Type": "text/plain; charset=utf-8"}, b"unknown control path\n")
                return
            self.reply(*self.normal_reply(req))

    @staticmethod
    def as_json(status, data):
        return status, {"Content-Type": "application/json", "Cache-Control": "no-store"}, json.dumps(data).encode()


class _Sink:
    closed = False

    def write(self, data):
        return len(data)

    def flush(self):
        pass

    def close(self):
        pass


class Listener(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128

    def __init__(self, address, platform, tls_context=None):
        self.platform = platform
        self.tls_context = tls_context
        self.scheme = "https" if tls_context else "http"
        super().__init__(address, Handler)

    def finish_request(self, request, client_address):
        # The TLS handshake runs on the connection's own thread, so a slow or broken client
        # never holds up the accept loop.
        if self.tls_context is not None:
            request.settimeout(30)
            try:
                request = self.tls_context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError) as e:
                log("TLS handshake failed: %s" % e)
                request.close()
                return
            request.settimeout(None)
        try:
            Handler(request, client_address, self)
        finally:
            if request.fileno() >= 0:
                try:
                    request.close()
                except OSError:
                    pass

    def handle_error(self, request, client_address):
        log("connection error:\n" + traceback.format_exc())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--https-port", type=int, default=443)
    parser.add_argument("--http-port", type=int, default=80, help="0 picks a free port, -1 turns it off")
    parser.add_argument("--cert", help="PEM certificate (with chain) for HTTPS")
    parser.add_argument("--key", help="PEM private key for HTTPS")
    parser.add_argument("--pages", default=DEFAULT_PAGES)
    parser.add_argument("--plugins", default=HERE, help="folder searched for routes_*.py")
    parser.add_argument("--ready-file", help="written with the bound ports once both listen")
    args = parser.parse_args()

    platform = Platform(args.pages)
    platform.load_plugins(args.plugins)
    listeners = []
    if args.cert and args.https_port >= 0:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
        ctx.set_alpn_protocols(["http/1.1"])
        listeners.append(Listener((args.bind, args.https_port), platform, ctx))
    if args.http_port >= 0:
        listeners.append(Listener((args.bind, args.http_port), platform))
    if not listeners:
        parser.error("nothing to listen on")
    ports = {l.scheme: l.server_address[1] for l in listeners}
    for l in listeners:
        threading.Thread(target=l.serve_forever, daemon=True).start()
    log("listening on " + ", ".join("%s %s:%d" % (s, args.bind, p) for s, p in ports.items()))
    if args.ready_file:
        tmp = args.ready_file + ".tmp"
        with open(tmp, "w") as f:
            json.dump(ports, f)
        os.rename(tmp, args.ready_file)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
