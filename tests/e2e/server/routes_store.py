"""Downloads for the store tests: files that a test registers and pages then fetch.

  POST /__test/store/file   {"path": "/store/files/NAME", one of "base64" (the exact bytes) or
                             "size" (that many bytes: "head" text, then "#" padding),
                             optional "rate" (bytes per second: the body is streamed that fast)}
  GET  /store/files/...     the registered bytes (application/octet-stream), or 404
  GET  /app/varesk-deskto...   pages/store/panel.html: one store page at the store panel's path,
                             below it, and at paths that only begin like it

Requests are recorded as every other one is (with their Cookie header), so a test can see that
a download carried the platform's cookies. POST /__test/reset forgets the files.
"""

import base64
import os
import threading
import time

PIECE = 64 * 1024
PANEL_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pages", "store", "panel.html")


def register(server):
    lock = threading.Lock()
    files = {}

    server.on_reset(lambda: files.clear())

    @server.route("POST", r"/__test/store/file")
    def add_file(req):
        spec = req.json()
        if "base64" in spec:
            data = base64.b64decode(spec["base64"])
        else:
            head = spec.get("head", "").encode("utf-8")
            data = head + b"#" * max(0, int(spec["size"]) - len(head))
        with lock:
            files[spec["path"]] = (data, spec.get("rate"))
        return 200, {"ok": True, "size": len(data)}

    @server.route("GET", r"/store/files/.*")
    def get_file(req):
        with lock:
            found = files.get(req.path)
        if found is None:
            return 404, {"Content-Type": "text/plain; charset=utf-8"}, "not found\n"
        data, rate = found
        headers = {"Content-Type": "application/octet-stream", "Cache-Control": "no-store"}
        if not rate:
            return 200, headers, data
        headers["Content-Length"] = str(len(data))
        return 200, headers, slowly(data, rate)


    @server.route("GET", r"/app/varesk-deskto.*")
    def store_panel(req):
        with open(PANEL_PAGE, "rb") as f:
            return 200, {"Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store"}, f.read()


def slowly(data, rate):
    """The bytes in pieces, paced to `rate` bytes per second."""
    started = time.monotonic()
    for at in range(0, len(data), PIECE):
        due = started + at / rate
        wait = due - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        yield data[at : at + PIECE]
