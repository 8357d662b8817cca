"""The platform's sign-in API as the shared sign-in of the desktop shells uses it.

Routes (all POST with a JSON body, except the session hand-off):

  /api/auth/refresh         {"refreshToken"} -> {"token", "refreshToken"} (a new pair each time)
  /api/sso/ticket           Authorization: Bearer <access>, {"panel"} -> {"ticket"}
  /api/sso/client-session   {"ticket"} -> {"user": {"id"}, "token", "refreshToken"}
  /api/auth/logout          {"everywhere", "refreshToken"} -> {"ok": true}
  GET /api/sso/session?ticket=&next=   sets a session cookie for the platform host and
                            redirects to `next` there (a path beginning with a single "/",
                            else "/")

Tokens and tickets are refused (401) when they begin with "bad" or were revoked by a logout;
anything else is accepted, so tests can start from any well-formed stored record. Tickets are
one-time: a ticket the server issued works once. Tickets that the server did not issue are
accepted when they begin with "ticket-", so a page can hand over a ticket of its own making.
A ticket request whose body is not {"panel": "tolmi-desktop"} gets 400.

Test controls:
  GET  /__test/signin/state   {"revoked": [...], "issued_tickets": n, "used_tickets": [...]}
  POST /__test/signin/user    {"id": "..."} sets the user id that client sessions report
Faults (see README.md) override any of this; POST /__test/reset restores the defaults.
"""

import secrets
import threading

# The session cookie is the platform host's and the redirect stays on it.
PLATFORM_HOST = "web.pelun.io"


def register(server):
    lock = threading.Lock()
    state = {"revoked": set(), "issued": set(), "used": [], "counter": 0, "user": "user-42"}

    def reset():
        with lock:
            state["revoked"].clear()
            state["issued"].clear()
            state["used"].clear()
            state["counter"] = 0
            state["user"] = "user-42"

    server.on_reset(reset)

    def body_of(req):
        try:
            value = req.json()
        except Exception:
            return None
        return value if isinstance(value, dict) else None

    def refused(token):
        return not isinstance(token, str) or token.startswith("bad") or token in state["revoked"]

    def next_serial():
        state["counter"] += 1
        return "%04d-%s" % (state["counter"], secrets.token_hex(6))

    @server.route("POST", r"/api/auth/refresh")
    def refresh(req):
        body = body_of(req)
        if body is None or "refreshToken" not in body:
            return 400, {"error": "refreshToken required"}
        with lock:
            if refused(body["refreshToken"]):
                return 401, {"error": "invalid refresh token"}
            serial = next_serial()
        return 200, {"token": "access-" + serial, "refreshToken": "refresh-" + serial}

    @server.route("POST", r"/api/sso/ticket")
    def ticket(req):
        auth = req.headers.get("authorization", "")
        if not auth.startswith("Bearer ") or len(auth) == len("Bearer "):
            return 401, {"error": "bearer token required"}
        body = body_of(req)
        if body != {"panel": "tolmi-desktop"}:
            return 400, {"error": "unknown panel"}
        with lock:
            if refused(auth[len("Bearer "):]):
                return 401, {"error": "invalid access token"}
            issued = "ticket-" + next_serial()
            state["issued"].add(issued)
        return 200, {"ticket": issued}

    @server.route("POST", r"/api/sso/client-session")
    def client_session(req):
        body = body_of(req)
        ticket_text = body.get("ticket") if body else None
        with lock:
            if not isinstance(ticket_text, str) or refused(ticket_text) \
                    or ticket_text in state["used"] or not ticket_text.startswith("ticket-"):
                return 401, {"error": "invalid ticket"}
            state["used"].append(ticket_text)
            serial = next_serial()
            user = state["user"]
        return 200, {"user": {"id": user}, "token": "access-" + serial,
                     "refreshToken": "refresh-" + serial}

    @server.route("POST", r"/api/auth/logout")
    def logout(req):
        body = body_of(req)
        if body and isinstance(body.get("refreshToken"), str):
            with lock:
                state["revoked"].add(body["refreshToken"])
        return 200, {"ok": True}

    @server.route("GET", r"/api/sso/session")
    def session(req):
        ticket_text = req.query.get("ticket", "")
        next_path = req.query.get("next", "/")
        # Only a path of the platform host: "//" and "/\" would name another host.
        if not next_path.startswith("/") or next_path[1:2] in ("/", "\\"):
            next_path = "/"
        with lock:
            ok = ticket_text.startswith("ticket-") and ticket_text not in state["used"] \
                and not refused(ticket_text)
            if ok:
                state["used"].append(ticket_text)
        headers = {"Location": "https://" + PLATFORM_HOST + next_path, "Cache-Control": "no-store"}
        if ok:
            headers["Set-Cookie"] = "pelun_session=%s; Path=/; Secure; HttpOnly" % ticket_text
        return 302, headers, ""

    @server.route("GET", r"/__test/signin/state")
    def signin_state(req):
        with lock:
            return 200, {"revoked": sorted(state["revoked"]), "issued_tickets": len(state["issued"]),
                         "used_tickets": list(state["used"])}

    @server.route("POST", r"/__test/signin/user")
    def signin_user(req):
        body = body_of(req)
        if not body or not isinstance(body.get("id"), str):
            return 400, {"error": "id required"}
        with lock:
            state["user"] = body["id"]
        return 200, {"ok": True}
