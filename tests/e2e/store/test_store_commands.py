"""The store's install, list and launch commands of the real shell, called by a page of the fake
server after the download commands have filled the store slot: the AppImage route into
$HOME/Applications, the Debian route through pkexec (a stand-in that installs nothing), the
checks of a download's completeness, and the installed list and launch."""

import os
import unittest

import pelun_e2e as e2e
from store_pages import StoreShell, address, b64, build_deb, go, mode, recorder_app_image, report

PAGE = "/store/commands"


def outcome(result):
    return ("ok", result["value"]) if result["ok"] else ("error", result["error"])


def download(name, data, total=True):
    """Steps that put data into the store slot under name."""
    begin = {"filename": name, "total": len(data)} if total else {"filename": name}
    return [["pelun_varesk_begin", begin], ["pelun_varesk_chunk", {"data": b64(data)}]]


class StoreCommandsTest(unittest.TestCase):
    def setUp(self):
        e2e.require_test_env()
        e2e.reset()
        self.run_dir = StoreShell()

    def results(self, steps, between=None, **env):
        """Runs the steps on a store commands page; `between` maps a {report} step's name to what
        the test does there. Gives each call's outcome, in order, and the shell."""
        with self.run_dir.start(address(PAGE, steps=steps), **env) as shell:
            for name, action in (between or {}).items():
                e2e.wait_for_report(lambda b: b.get("test") == "store-step" and b["name"] == name,
                                    timeout=30, program=shell)
                action()
                go(name)
            body = report("store-commands", shell)
            self.shell = shell
            return [outcome(r) for r in body["results"]]

    def test_app_image_is_installed_over_one_of_its_name_listed_and_launched(self):
        name = "pelun-tool-1.2.3-x86_64.AppImage"
        apps = self.run_dir.apps
        installed = os.path.join(apps, name)
        os.makedirs(os.path.join(apps, "Folder.AppImage"))
        for other in ("notes.txt", name):
            with open(os.path.join(apps, other), "w") as f:
                f.write("old")
        os.chmod(installed, 0o600)
        data = recorder_app_image()
        steps = download(name, data) + [
            ["pelun_varesk_install", {}],
            ["pelun_varesk_installed", {}],
            ["pelun_varesk_launch", {"path": '"%s"' % installed}],
            ["pelun_varesk_launch", {"path": os.path.join(apps, "pelun-missing.AppImage")}],
            ["pelun_varesk_launch", {"path": "/usr/bin/env"}],
        ]
        with self.run_dir.start(address(PAGE, steps=steps)) as shell:
            got = [outcome(r) for r in report("store-commands", shell)["results"]]
            e2e.wait_until(lambda: shell.recorded("recorder"), timeout=10)
            launched = shell.recorded("recorder")
        self.assertEqual(got[2], ("ok", {"exit": 0, "path": installed}))
        with open(installed, "rb") as f:
            self.assertEqual(f.read(), data)
        self.assertEqual(mode(installed), 0o755)
        self.assertFalse(os.path.exists(os.path.join(self.run_dir.store, name)))

        kind, apps_listed = got[3]
        self.assertEqual(kind, "ok")
        by_key = {entry["key"]: entry for entry in apps_listed}
        self.assertEqual(sorted(by_key), ["Folder.AppImage", name])
        self.assertEqual(list(by_key[name].items()), [
            ("key", name), ("location", installed), ("name", "pelun-tool-1.2.3-x86_64"),
            ("version", "1.2.3")])

        self.assertEqual(got[4], ("ok", None))
        self.assertEqual([call["argv"] for call in launched], [[installed]])
        self.assertEqual(got[5], ("error", "not installed"))
        self.assertEqual(got[6], ("error", "not a Pelun program"))

    def test_incomplete_downloads_are_refused_and_deleted(self):
        store = self.run_dir.store
        steps = (download("empty.AppImage", b"") + [["pelun_varesk_install", {}]]
                 + [["pelun_varesk_begin", {"filename": "short.AppImage", "total": 4}],
                    ["pelun_varesk_chunk", {"data": b64(b"ABC")}], ["pelun_varesk_install", {}]]
                 + download("grown.AppImage", b"ABC") + [{"report": "grow"}, ["pelun_varesk_install", {}]])

        def grow():
            with open(os.path.join(store, "grown.AppImage"), "ab") as f:
                f.write(b"D")

        got = self.results(steps, between={"grow": grow})
        self.assertEqual([got[2], got[5], got[8]], [("error", "incomplete download")] * 3)
        self.assertEqual(os.listdir(store), [])
        self.assertFalse(os.path.exists(self.run_dir.apps))

    def test_kind_app_image_takes_a_file_of_any_name_the_app_image_route(self):
        store = self.run_dir.store
        steps = (download("setup.exe", b"MZ") + [["pelun_varesk_install", {}]]
                 + download("setup.exe", b"MZ") + [["pelun_varesk_install", {"kind": "AppImage"}]])
        with self.run_dir.start(address(PAGE, steps=steps)) as shell:
            body = report("store-commands", shell)
            # The first download stays where it was; the second begin took it over by name.
            got = [outcome(r) for r in body["results"]]
        installed = os.path.join(self.run_dir.apps, "setup.exe")
        self.assertEqual(got[2], ("error", "unknown package kind"))
        self.assertEqual(got[5], ("ok", {"exit": 0, "path": installed}))
        self.assertEqual(mode(installed), 0o755)
        self.assertEqual(os.listdir(store), [])

    def test_unknown_kind_leaves_the_download_in_the_store_folder(self):
        got = self.results(download("setup.exe", b"MZ") + [["pelun_varesk_install", {"kind": "deb"}]])
        self.assertEqual(got[2], ("error", "unknown package kind"))
        self.assertEqual(os.listdir(self.run_dir.store), ["setup.exe"])

    def test_debian_package_goes_to_the_package_tool_and_its_status_comes_back(self):
        package = build_deb(self.run_dir.tmp)
        name = "pelun-sample_1.0_all.deb"
        got = self.results(download(name, package) + [["pelun_varesk_install", {}]],
                           PELUN_PKEXEC_STATUS="7")
        self.assertEqual(got[2], ("ok", {"exit": 7}))
        calls = self.run_dir.pkexec_calls()
        self.assertEqual(len(calls), 1)
        self.assertEqual(calls[0]["argv"], ["apt-get", "install", "-y", os.path.join(self.run_dir.store, name)])
        self.assertEqual(calls[0]["info_status"], 0)
        self.assertIn("Package: pelun-sample", calls[0]["info"])
        self.assertEqual(os.listdir(self.run_dir.store), [])

    def test_of_two_installs_back_to_back_the_second_finds_no_download(self):
        installs = {"together": [["pelun_varesk_install", {}], ["pelun_varesk_install", {}]]}
        got = self.results(download("pelun-a.AppImage", b"ABC") + [installs, ["pelun_varesk_install", {}]])
        path = os.path.join(self.run_dir.apps, "pelun-a.AppImage")
        self.assertCountEqual(got[2:4], [("ok", {"exit": 0, "path": path}),
                                         ("error", "no download in progress")])
        self.assertEqual(got[4], ("error", "no download in progress"))

    def test_without_home_the_list_is_empty_and_an_app_image_has_nowhere_to_go(self):
        os.makedirs(self.run_dir.apps)
        with open(os.path.join(self.run_dir.apps, "pelun-a.AppImage"), "w") as f:
            f.write("x")
        steps = [["pelun_varesk_installed", {}]] + download("pelun-b.AppImage", b"ABC") + [
            ["pelun_varesk_install", {}]]
        got = self.results(steps, HOME=None)
        self.assertEqual(got[0], ("ok", []))
        self.assertEqual(got[3], ("error", "no home"))
        self.assertEqual(os.listdir(self.run_dir.store), ["pelun-b.AppImage"])


if __name__ == "__main__":
    unittest.main()
