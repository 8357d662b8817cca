"""The page script's store install bridge in the real shell, on store panel pages of the fake
server: its replies to the page's hello, installed and launch messages, the messages it ignores,
and the pages it is on."""

import os
import unittest

import pelun_e2e as e2e
from store_pages import STORE, StoreShell, address, post, recorder_app_image, replies, report


class StoreBridgeMessagesTest(unittest.TestCase):
    def setUp(self):
        e2e.require_test_env()
        e2e.reset()
        self.run_dir = StoreShell()

    def test_hello_installed_launch_and_the_messages_it_ignores(self):
        os.makedirs(self.run_dir.apps)
        app = os.path.join(self.run_dir.apps, "pelun-mail-3.1.AppImage")
        with open(app, "wb") as f:
            f.write(recorder_app_image())
        os.chmod(app, 0o755)
        steps = [
            post(op="hello"),
            post(op="installed", id=1),
            post(op="launch", id="ok", path=app),
            post(op="launch", id="foreign", path="/usr/bin/env"),
            post(op="launch", id="absent"),
            {"post": {"pelunVaresk": "1", "op": "hello"}},
            {"post": {"op": "installed", "id": "no-flag"}},
            {"post": {"pelunVaresk": 2, "op": "installed", "id": "flag-2"}},
            {"post": {"pelunVareskReply": 1, "op": "hello", "forged": True}},
            post(op="cancel", key="nobody"),
            post(op="uninstall", id="unknown-op"),
            {"frame": "/store/frame.html"},
        ]
        with self.run_dir.start(address(STORE, steps=steps)) as shell:
            body = report("store-bridge", shell, timeout=60)
            e2e.wait_until(lambda: shell.recorded("recorder"), timeout=10)
            launched = [call["argv"] for call in shell.recorded("recorder")]

        # The page keeps every message shaped like a reply: the one it posted itself goes.
        body["replies"] = [r for r in body["replies"] if not r["data"].get("forged")]
        hellos = replies(body, "hello")
        self.assertEqual(len(hellos), 2, "one at start, one for the request")
        self.assertEqual(hellos[0]["keys"], ["pelunVareskReply", "op", "ok"])
        self.assertEqual(hellos[0]["data"], {"pelunVareskReply": 1, "op": "hello", "ok": True})

        listed = replies(body, "installed")
        self.assertEqual(len(listed), 1)
        self.assertEqual(listed[0]["keys"], ["pelunVareskReply", "op", "id", "apps"])
        self.assertEqual(listed[0]["data"]["apps"], [
            {"key": "pelun-mail-3.1.AppImage", "location": app, "name": "pelun-mail-3.1", "version": "3.1"}])

        self.assertEqual(replies(body, "launched", id="ok")[0]["keys"], ["pelunVareskReply", "op", "id"])
        self.assertEqual(launched, [[app]])
        foreign = replies(body, "launched", id="foreign")[0]
        self.assertEqual(foreign["keys"], ["pelunVareskReply", "op", "id", "error"])
        self.assertEqual(foreign["data"]["error"], "not a Pelun program")
        self.assertEqual(replies(body, "launched", id="absent")[0]["data"]["error"], "not a Pelun program")
        # Nothing else was answered: not the messages without the flag, not the frame's.
        self.assertEqual(len(body["replies"]), 6, body["replies"])

    def test_the_bridge_is_on_the_store_panel_path_and_below_it_only(self):
        hello = [post(op="hello")]
        below = address(STORE + "/below", steps=hello)
        beyond = address("/app/varesk-desktop-beta", steps=hello, then=below)
        short = address("/app/varesk-deskto", steps=hello, then=beyond)
        with self.run_dir.start(short) as shell:
            found = {}
            for path in ("/app/varesk-deskto", "/app/varesk-desktop-beta", STORE + "/below"):
                body = e2e.wait_for_report(lambda b: b.get("test") == "store-bridge" and b["path"] == path,
                                           timeout=60, program=shell)["body"]
                found[path] = len(replies(body, "hello"))
        self.assertEqual(found, {"/app/varesk-deskto": 0, "/app/varesk-desktop-beta": 0, STORE + "/below": 2})


if __name__ == "__main__":
    unittest.main()
