"""The page script's store install bridge in the real shell, on the store panel page of the fake
server: install jobs from download to install with their states and progress, and every failure
the page can be told of."""

import os
import unittest

import pelun_e2e as e2e
from store_pages import (FILES, STORE, StoreShell, add_file, address, b64, build_deb, mode, post,
                         replies, report, states)

MiB = 1024 * 1024


class StoreBridgeInstallTest(unittest.TestCase):
    def setUp(self):
        e2e.require_test_env()
        e2e.reset()
        self.run_dir = StoreShell()

    def bridge_run(self, steps, path=STORE, **env):
        with self.run_dir.start(address(path, steps=steps), **env) as shell:
            body = report("store-bridge", shell, timeout=120)
            self.shell = shell
            return body

    def test_an_install_reports_each_state_and_progress_at_most_every_half_second(self):
        name = "pelun-chat-2.0.1.AppImage"
        # Bytes that differ everywhere, so that chunks written out of order or twice would show.
        data = os.urandom(6 * MiB)
        add_file(name, base64=b64(data), rate=4 * MiB)
        body = self.bridge_run([post(op="install", key="chat", url=FILES + name, size=len(data))])
        installed = os.path.join(self.run_dir.apps, name)
        self.assertEqual(states(body, "chat"), [
            ("downloading", None, None), ("verifying", None, None), ("installing", None, None),
            ("installed", None, installed)])
        self.assertEqual(replies(body, "state", state="installed")[0]["keys"],
                         ["pelunVareskReply", "op", "key", "state", "path"])
        with open(installed, "rb") as f:
            self.assertEqual(f.read(), data)
        self.assertEqual(mode(installed), 0o755)

        progress = replies(body, "progress", key="chat")
        self.assertGreaterEqual(len(progress), 3, progress)
        for r in progress:
            self.assertEqual(r["keys"], ["pelunVareskReply", "op", "key", "received", "total", "rate"])
        during, last = progress[:-1], progress[-1]["data"]
        self.assertEqual((last["received"], last["total"], last["rate"]), (len(data), len(data), 0))
        # The first period starts when the response arrives, so the first report is late too.
        times = [r["at"] for r in during]
        for earlier, later in zip(times, times[1:]):
            self.assertGreaterEqual(later - earlier, 450, times)
        for r in during:
            self.assertEqual(r["data"]["total"], len(data))
            self.assertGreater(r["data"]["rate"], 0)
            self.assertLess(r["data"]["received"], len(data))

        fetched = e2e.requests(path="/store/files/" + name)
        self.assertEqual(len(fetched), 1)
        self.assertIn("pelun_store=yes", fetched[0]["headers"].get("cookie", ""))

    def test_every_failure_is_reported_with_its_reason(self):
        add_file("small.AppImage", size=10000)
        add_file("pelun-sample_1.0_all.deb", base64=b64(build_deb(self.run_dir.tmp)))
        add_file("slow.AppImage", size=8 * MiB, rate=MiB)
        add_file("folder/", size=100)
        steps = [
            post(op="install", key="http", url="http://web.pelun.io/store/files/small.AppImage"),
            post(op="install", key="port", url="https://web.pelun.io:443/store/files/small.AppImage"),
            post(op="install", key="contains", url="https://pelun.io.foreign.test/store/files/small.AppImage"),
            post(op="install", key="suffix", url="https://foreignpelun.io/store/files/small.AppImage"),
            post(op="install", key="missing", url=FILES + "missing.AppImage"),
            post(op="install", key="catalogue", url=FILES + "small.AppImage", size=20000),
            post(op="install", key="deb", url=FILES + "pelun-sample_1.0_all.deb"),
            dict(post(op="install", key="slow", url=FILES + "slow.AppImage"), cancelOn="progress"),
            post(op="install", key="k7", url=FILES + "folder/"),
            post(op="install", key="escape", url=FILES + "bad%E0%A4%A.AppImage"),
            post(op="install", key="escape-then", url=FILES + "small.AppImage", kind="AppImage"),
        ]
        body = self.bridge_run(steps, PELUN_PKEXEC_STATUS="3")
        not_ours = [("failed", "not a Pelun address", None)]
        for key in ("http", "port", "contains", "suffix"):
            self.assertEqual(states(body, key), not_ours, key)
        downloading = ("downloading", None, None)
        self.assertEqual(states(body, "missing"), [downloading, ("failed", "download 404", None)])
        self.assertEqual(states(body, "catalogue")[-1], ("failed", "size differs from the catalogue", None))
        self.assertEqual(states(body, "deb")[-1], ("failed", "installer exit 3", None))
        self.assertEqual([c["argv"][:3] for c in self.run_dir.pkexec_calls()], [["apt-get", "install", "-y"]])
        slow = states(body, "slow")
        self.assertEqual(slow[0], downloading)
        self.assertEqual(slow[-1][0], "cancelled")
        self.assertTrue(slow[-1][1], "a cancelled job gives a reason")
        self.assertEqual(states(body, "k7")[-1], ("failed", "unknown package kind", None))
        escape = states(body, "escape")
        self.assertEqual(len(escape), 1, escape)
        self.assertEqual(escape[0][0], "failed")
        self.assertTrue(escape[0][1], "the decoding error's message is the reason")
        self.assertEqual(states(body, "escape-then")[-1][0], "installed")
        # Only the downloads that passed the address test reached the server.
        self.assertEqual(e2e.requests(path="/store/files/bad.*"), [])
        self.assertEqual(len(e2e.requests(path="/store/files/small.AppImage")), 2)
        # After every failure the bridge cancels the store slot, which deletes a download the slot
        # still holds; a package of an unknown kind was already taken by the install, and stays.
        self.assertEqual(os.listdir(self.run_dir.store), ["k7.exe"])


if __name__ == "__main__":
    unittest.main()
