#!/usr/bin/env python3
"""drivesign.exe under Wine: registering the host with the browsers through
the registry of the suite's own Wine prefix (read back with `wine reg`), also
from folders named in scripts the ANSI code page lacks, and provisioning a
Wine removable drive that drivesign-host.exe then answers "info" and "sign"
for.

  tool_test.py --tool TOOL.exe --host HOST.exe
"""

import argparse
import fcntl
import json
import os
import pty
import re
import select
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from key_drive_test import (CONTAINER_NAME, KEY_FOLDER, assert_signature_verifies, frame,  # noqa: E402
                            make_signer, request, unframe)
from wine_prefix import WinePrefix, require_wine, skip_or_fail  # noqa: E402

# Where the programs are installed, as a user would put them.
INSTALL_FOLDER = "C:\\drivesign"
HOST_NAME = "org.drivesign.host"
EXTENSION_ID = "abcdefghijklmnopabcdefghijklmnop"
FIREFOX_ID = "drivesign@example.org"
PASSWORD = "Wine tool: vinyl granola 7 fjord"

BROWSER_KEYS = {
    "chrome": "Software\\Google\\Chrome\\NativeMessagingHosts",
    "chromium": "Software\\Chromium\\NativeMessagingHosts",
    "edge": "Software\\Microsoft\\Edge\\NativeMessagingHosts",
    "brave": "Software\\BraveSoftware\\Brave-Browser\\NativeMessagingHosts",
    "firefox": "Software\\Mozilla\\NativeMessagingHosts",
}
# Folders named as users are: Windows-1252, the ANSI code page here, has "ö"
# and "é" but with bytes that are not UTF-8, and has no Cyrillic at all.
USER_FOLDERS = ("Jösé", "Мария")
# Wine reads Unix file names and arguments in the locale's character set.
UTF8_LOCALE = {"LC_ALL": "C.UTF-8"}

BROWSER_TITLES = {"chrome": "Google Chrome", "chromium": "Chromium", "edge": "Microsoft Edge", "brave": "Brave",
                  "firefox": "Firefox"}

ARGS = None


def windows_path(unix_path):
    """A Linux path as Wine's drive Z: shows it."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def manifest_path(browser):
    return f"{INSTALL_FOLDER}\\{HOST_NAME}.{browser}.json"


def host_key(root, browser):
    return f"{root}\\{BROWSER_KEYS[browser]}\\{HOST_NAME}"


def shown_text(terminal_output):
    """What a terminal shows, without the escape sequences that draw it."""
    spaced = terminal_output.replace(b"\x1b[K\x1b[1C", b" ").replace(b"\x1b[1C", b" ")
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", spaced)


class ToolUnderWine(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="drivesign-wine-tool-")
        cls.signer = make_signer(cls.work, "tool")
        cls.stick = os.path.join(cls.work, "stick")
        os.mkdir(cls.stick)
        cls.fixed = os.path.join(cls.work, "fixed")
        os.mkdir(cls.fixed)
        cls.prefix = WinePrefix()
        cls.install = cls.prefix.unix_folder(INSTALL_FOLDER)
        for program in (ARGS.tool, ARGS.host):
            shutil.copy(program, cls.install)
        # E: is a removable drive, F: a fixed disk.
        cls.prefix.add_drives([("E", cls.stick, True), ("F", cls.fixed, False)])

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def tearDown(self):
        for folder in (self.stick, self.fixed):
            for entry in os.listdir(folder):
                shutil.rmtree(os.path.join(folder, entry))

    def tool(self, *arguments, input_bytes=b"", folder=INSTALL_FOLDER):
        run = self.prefix.run(["wine", folder + "\\drivesign.exe", *arguments], input_bytes, UTF8_LOCALE)
        return run.returncode, run.stdout.decode("utf-8", "replace"), run.stderr.decode("utf-8", "replace")

    def registry_value(self, key):
        """The default value of a registry key; nothing when the key does not
        exist. The value is read through `reg export`, whose file is UTF-16:
        what `reg query` prints to a pipe is in the console's code page."""
        run = self.prefix.run(["wine", "reg", "query", key, "/ve"])
        if run.returncode != 0:
            self.assertIn(b"Unable to find the specified registry key", run.stdout,
                          f"reg query {key} failed otherwise: {run.returncode} {run.stdout} {run.stderr}")
            return None
        exported = os.path.join(self.work, "exported.reg")
        run = self.prefix.run(["wine", "reg", "export", key, windows_path(exported), "/y"])
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(exported, encoding="utf-16") as text:
            for line in text:
                if line.startswith("@=\""):
                    return line.strip()[3:-1].replace("\\\\", "\\").replace('\\"', '"')
        return ""

    def install_in_user_folder(self, name):
        """Copies both programs into %LOCALAPPDATA%\\name\\drivesign, removed
        again after the test, and returns that folder."""
        local = self.prefix.run(["wine", "cmd", "/c", "echo", "%LOCALAPPDATA%"]).stdout.decode().strip()
        folder = f"{local}\\{name}\\drivesign"
        unix = self.prefix.unix_folder(folder)
        self.addCleanup(shutil.rmtree, os.path.dirname(unix))
        for program in (ARGS.tool, ARGS.host):
            shutil.copy(program, unix)
        return folder

    def write_manifest(self, manifest, host, encoding="utf-8"):
        """Writes a manifest by hand at manifest (a Windows path) naming host
        and allowing EXTENSION_ID, in encoding; removed after the test."""
        text = json.dumps({"name": HOST_NAME, "description": "by hand", "path": host, "type": "stdio",
                           "allowed_origins": [f"chrome-extension://{EXTENSION_ID}/"]}, ensure_ascii=False)
        unix = self.unix_file(manifest)
        with open(unix, "wb") as file:
            file.write(text.encode(encoding))
        self.addCleanup(os.remove, unix)

    def register_by_hand(self, manifests):
        """Registers manifests (browser -> manifest path) per user as a user
        might by hand, unregistered again after the test."""
        for browser, manifest in manifests.items():
            self.prefix.run(["wine", "reg", "add", host_key("HKCU", browser), "/ve", "/d", manifest, "/f"],
                            extra_env=UTF8_LOCALE)
            self.addCleanup(self.prefix.run, ["wine", "reg", "delete", host_key("HKCU", browser), "/f"])

    def unix_file(self, windows_file):
        folder, name = windows_file.rsplit("\\", 1)
        return os.path.join(self.prefix.unix_folder(folder), name)

    # Registration

    def test_install_doctor_and_uninstall_per_user_through_the_registry(self):
        status, output, errors = self.tool("install", "--extension-id", EXTENSION_ID, "--firefox-id", FIREFOX_ID)
        self.assertEqual(status, 0, errors)
        for browser in BROWSER_KEYS:
            with self.subTest(browser=browser):
                self.assertIn(f"Wrote {manifest_path(browser)}\n", output.replace("\r\n", "\n"))
                self.assertIn(f"Registered {host_key('HKEY_CURRENT_USER', browser)}\n",
                              output.replace("\r\n", "\n"))
                self.assertEqual(self.registry_value(host_key("HKCU", browser)), manifest_path(browser))
                self.assertIsNone(self.registry_value(host_key("HKLM", browser)))
                with open(self.unix_file(manifest_path(browser)), encoding="utf-8") as text:
                    manifest = json.load(text)
                self.assertEqual(manifest["name"], HOST_NAME)
                self.assertEqual(manifest["type"], "stdio")
                self.assertEqual(manifest["path"], INSTALL_FOLDER + "\\drivesign-host.exe")
                if browser == "firefox":
                    self.assertEqual(manifest["allowed_extensions"], [FIREFOX_ID])
                else:
                    self.assertEqual(manifest["allowed_origins"], [f"chrome-extension://{EXTENSION_ID}/"])

        status, output, errors = self.tool("doctor", "--extension-id", EXTENSION_ID)
        self.assertEqual(status, 0, output + errors)
        for browser, title in BROWSER_TITLES.items():
            allowed = FIREFOX_ID if browser == "firefox" else EXTENSION_ID
            self.assertIn(f"ok:      {title} (per user): {manifest_path(browser)} starts "
                          f"{INSTALL_FOLDER}\\drivesign-host.exe, which answers \"version\"; allowed: {allowed}",
                          output)
        self.assertIn(f"allows {EXTENSION_ID} to start the host", output)

        status, output, errors = self.tool("uninstall")
        self.assertEqual(status, 0, errors)
        for browser in BROWSER_KEYS:
            with self.subTest(browser=browser):
                self.assertIn(f"Removed {host_key('HKEY_CURRENT_USER', browser)}", output)
                self.assertIn(f"Removed {manifest_path(browser)}", output)
                self.assertIsNone(self.registry_value(host_key("HKCU", browser)))
        self.assertEqual(sorted(os.listdir(self.install)), ["drivesign-host.exe", "drivesign.exe"],
                         "exactly what was written is removed")

        # What install created and what is empty now goes too: Wine has no
        # Chromium, Brave or Firefox keys of its own.
        for vendor_key in ("Software\\Chromium", "Software\\BraveSoftware", "Software\\Mozilla"):
            self.assertIn(f"Removed HKEY_CURRENT_USER\\{vendor_key}\n", output.replace("\r\n", "\n"))
            self.assertFalse(self.key_exists(f"HKCU\\{vendor_key}"), vendor_key)
        self.assertIn("Removed HKEY_CURRENT_USER\\Software\\Mozilla\\NativeMessagingHosts", output)

        status, output, _ = self.tool("doctor")
        self.assertEqual(status, 1)
        # In the words of the registry and of the installer, not of folders.
        self.assertIn("problem: no browser knows the host: no browser's registry key "
                      f"...\\NativeMessagingHosts\\{HOST_NAME} (in HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE) names a "
                      "manifest", output)
        self.assertIn("fix: install drivesign with its installer", output)
        self.assertNotIn("folder", output)
        status, output, errors = self.tool("uninstall")
        self.assertEqual((status, output.strip()),
                         (0, f"No registry key ...\\NativeMessagingHosts\\{HOST_NAME} was there; nothing to remove."),
                         errors)

    def key_exists(self, key):
        return self.prefix.run(["wine", "reg", "query", key]).returncode == 0

    def test_doctor_names_the_per_user_registration_that_hides_the_system_wide_one(self):
        folder = self.install_in_user_folder("own")
        chrome = ("--browser", "chrome", "--extension-id", EXTENSION_ID)
        self.assertEqual(self.tool("install", "--system", *chrome)[0], 0)
        self.addCleanup(self.tool, "uninstall", "--system")
        self.assertEqual(self.tool("install", *chrome, folder=folder)[0], 0)
        self.addCleanup(self.tool, "uninstall", folder=folder)
        status, output, errors = self.tool("doctor")
        self.assertEqual(status, 0, output + errors)
        self.assertIn(f"warning: Google Chrome uses the per-user registration ({folder}\\{HOST_NAME}.chrome.json), which "
                      f"hides the system-wide one ({manifest_path('chrome')})", output)
        self.assertIn("fix: drivesign uninstall --browser chrome removes the per-user one", output)

    def test_system_wide_registration_goes_under_hkey_local_machine(self):
        # Every user's browser would run the host: only the administrators
        # may change it or a folder above it. Wine gives every file to the
        # user who runs it, an administrator, and lets everyone write where
        # the Unix permissions let others write.
        host = INSTALL_FOLDER + "\\drivesign-host.exe"
        install = ("install", "--system", "--browser", "firefox", "--firefox-id", FIREFOX_ID)
        for windows_path, unix_path in ((INSTALL_FOLDER, self.install),
                                        (host, os.path.join(self.install, "drivesign-host.exe"))):
            with self.subTest(changeable=windows_path):
                mode = os.stat(unix_path).st_mode
                os.chmod(unix_path, mode | stat.S_IWOTH)
                try:
                    status, output, errors = self.tool(*install)
                finally:
                    os.chmod(unix_path, mode)
                self.assertEqual(status, 1, output)
                self.assertEqual(errors, f"drivesign install: every user's browser would run {host}, but "
                                 f"{windows_path} may be changed by Everyone; install drivesign where only "
                                 "administrators can change it (e.g. %ProgramFiles%\\drivesign)\r\n")
                self.assertIsNone(self.registry_value(host_key("HKLM", "firefox")), "nothing is registered")

        status, output, errors = self.tool(*install)
        self.assertEqual(status, 0, errors)
        self.assertEqual(self.registry_value(host_key("HKLM", "firefox")), manifest_path("firefox"))
        self.assertIsNone(self.registry_value(host_key("HKCU", "firefox")))
        self.assertIsNone(self.registry_value(host_key("HKLM", "chrome")))

        # The same manifest registered per user as well: removing the per-user
        # registration keeps the file the system-wide one names.
        self.assertEqual(self.tool("install", "--browser", "firefox", "--firefox-id", FIREFOX_ID)[0], 0)
        status, output, errors = self.tool("uninstall", "--browser", "firefox")
        self.assertEqual(status, 0, errors)
        self.assertNotIn(f"Removed {manifest_path('firefox')}", output)
        self.assertTrue(os.path.exists(self.unix_file(manifest_path("firefox"))))

        status, output, errors = self.tool("doctor")
        self.assertEqual(status, 0, output + errors)
        self.assertIn(f"ok:      Firefox (system-wide): {manifest_path('firefox')} starts", output)

        status, output, errors = self.tool("uninstall", "--system")
        self.assertEqual(status, 0, errors)
        self.assertIn(f"Removed {host_key('HKEY_LOCAL_MACHINE', 'firefox')}", output)
        self.assertIsNone(self.registry_value(host_key("HKLM", "firefox")))
        self.assertFalse(os.path.exists(self.unix_file(manifest_path("firefox"))))

    def test_help_speaks_of_drive_letters_and_lists_only_the_options_windows_takes(self):
        helps = {command: self.tool(command, "--help") for command in
                 ("create", "check", "drives", "install", "uninstall", "doctor")}
        for command, (status, output, errors) in helps.items():
            with self.subTest(command=command):
                self.assertEqual(status, 0, errors)
                for linux_word in ("mount", "sysfs", "MOUNTPOINT", "cmake", "--user-data-dir", "--root", "as if it were /"):
                    self.assertNotIn(linux_word, output)
        self.assertIn("drivesign create --drive E: (--cert", helps["create"][1])
        self.assertIn(f"E:\\{KEY_FOLDER}\\{CONTAINER_NAME}", helps["create"][1])
        self.assertIn("--drive E:", helps["check"][1])
        self.assertIn("by their letters", helps["drives"][1])
        self.assertIn("[--system]", helps["install"][1])
        # cmd takes "..." with \" inside as one argument; '...' it does not.
        status, output, _ = self.tool("request", "--help")
        self.assertIn("Usage: drivesign request --drive E: [--json REQUEST]", output)
        self.assertIn('drivesign request --drive E: --json "{\\"command\\": \\"version\\", \\"req_id\\": \\"1\\", '
                      '\\"password\\": \\"\\", \\"data\\": \\"\\"}"', output)
        self.assertNotIn("'", output)
        self.assertIn("EXTENSION_IDS and FIREFOX_IDS", helps["install"][1])
        # A Chromium profile folder holds no manifest the browsers read here:
        # the option does not exist.
        for command in ("install", "uninstall", "doctor"):
            with self.subTest(command=command):
                status, output, errors = self.tool(command, "--user-data-dir", "C:\\profile")
                self.assertEqual(status, 2, output)
                self.assertIn("unknown option --user-data-dir", errors)
        self.assertEqual(self.tool("install", "--system", "--root", "C:\\stage")[0], 2)
        self.assertEqual(sorted(os.listdir(self.install)), ["drivesign-host.exe", "drivesign.exe"])

        status, output, _ = self.tool("doctor")
        self.assertIn("removable drives are present, but none holds a key container", output)
        self.assertIn("write one with drivesign create --drive E:", output)
        self.assertNotIn("mount", output)

    def test_install_doctor_and_uninstall_from_a_folder_named_in_any_script(self):
        for name in USER_FOLDERS:
            with self.subTest(folder=name):
                folder = self.install_in_user_folder(name)
                self.addCleanup(self.tool, "uninstall", folder=folder)
                host = folder + "\\drivesign-host.exe"
                status, output, errors = self.tool("install", "--extension-id", EXTENSION_ID, "--firefox-id",
                                                   FIREFOX_ID, folder=folder)
                self.assertEqual(status, 0, output + errors)
                manifests = {browser: f"{folder}\\{HOST_NAME}.{browser}.json" for browser in BROWSER_KEYS}
                for browser, manifest in manifests.items():
                    self.assertIn(f"Wrote {manifest}", output)
                    self.assertEqual(self.registry_value(host_key("HKCU", browser)), manifest)
                    # Browsers read the manifest as UTF-8 JSON.
                    with open(self.unix_file(manifest), "rb") as text:
                        self.assertEqual(json.loads(text.read().decode("utf-8"))["path"], host)

                status, output, errors = self.tool("doctor", folder=folder)
                self.assertEqual(status, 0, output + errors)
                for browser, title in BROWSER_TITLES.items():
                    self.assertIn(f"ok:      {title} (per user): {manifests[browser]} starts {host}, which answers "
                                  "\"version\"", output)
                # The host the registry leads to, started as a browser starts it.
                run = self.prefix.run(["wine", host], frame(request("version", "v1")), UTF8_LOCALE)
                self.assertEqual(json.loads(unframe(self, run.stdout)),
                                 {"p7s": "1.01", "req_id": "v1", "code": "ok"})

                status, output, errors = self.tool("uninstall", folder=folder)
                self.assertEqual(status, 0, output + errors)
                for manifest in manifests.values():
                    self.assertIn(f"Removed {manifest}", output)
                self.assertEqual(sorted(os.listdir(self.prefix.unix_folder(folder))),
                                 ["drivesign-host.exe", "drivesign.exe"])

    def test_a_console_shows_the_folder_whatever_its_code_page(self):
        folder = self.install_in_user_folder(USER_FOLDERS[1])
        self.addCleanup(self.tool, "uninstall", folder=folder)
        command = ["wine", "cmd", "/c", "chcp", "850", ">nul", "&", folder + "\\drivesign.exe", "install",
                   "--browser", "edge", "--extension-id", EXTENSION_ID]
        transcript, status = self.run_on_a_terminal(command, [])
        self.assertEqual(status, 0, transcript)
        self.assertIn(f"Wrote {folder}\\{HOST_NAME}.edge.json", transcript)

    def test_doctor_names_a_manifest_that_is_not_utf8_or_names_a_missing_host(self):
        ansi_folder = self.install_in_user_folder(USER_FOLDERS[0])
        folder = self.install_in_user_folder(USER_FOLDERS[1])
        # As an ANSI program writes it: the host's path in Windows-1252.
        ansi = ansi_folder + "\\ansi.json"
        self.write_manifest(ansi, ansi_folder + "\\drivesign-host.exe", encoding="cp1252")
        missing_host = folder + "\\missing-host.json"
        self.write_manifest(missing_host, folder + "\\gone.exe")
        self.register_by_hand({"chrome": ansi, "edge": missing_host})

        status, output, errors = self.tool("doctor", folder=folder)
        self.assertEqual(status, 1, output)
        self.assertIn(f"problem: Google Chrome (per user): {ansi}: is not valid UTF-8, so browsers refuse it", output)
        self.assertIn(f"problem: Microsoft Edge (per user): {missing_host}: \"path\" names no program that can run: "
                      f"{folder}\\gone.exe", output)
        self.assertIn("the set-up is broken", errors)

    def test_doctor_follows_the_registry_to_missing_and_relative_manifests(self):
        own = INSTALL_FOLDER + "\\hand-written.json"
        self.write_manifest(own, "drivesign-host.exe")
        # A manifest whose "path" names a file that is no program.
        not_a_program = INSTALL_FOLDER + "\\not-a-program.json"
        self.write_manifest(not_a_program, not_a_program)
        self.register_by_hand({"chrome": own, "edge": "C:\\nowhere\\gone.json", "brave": not_a_program})
        status, output, errors = self.tool("doctor")
        self.assertEqual(status, 1, output)
        # A relative "path" is taken from the manifest's folder, as the browsers take it.
        self.assertIn(f"ok:      Google Chrome (per user): {own} starts {INSTALL_FOLDER}\\drivesign-host.exe", output)
        self.assertIn("problem: Microsoft Edge (per user): C:\\nowhere\\gone.json is registered but missing", output)
        self.assertIn(f"problem: Brave (per user): {not_a_program}: the host {not_a_program} is broken: "
                      "it cannot be started", output)
        self.assertIn("the set-up is broken", errors)

    # Key drives

    def create(self, *extra, password=PASSWORD + "\r\n", drive="E:"):
        certificate, key = self.signer
        return self.tool("create", "--drive", drive, "--cert", windows_path(certificate), "--key",
                         windows_path(key), "--password-stdin", *extra, input_bytes=password.encode("utf-8"))

    def ask_host(self, text):
        run = self.prefix.run(["wine", INSTALL_FOLDER + "\\drivesign-host.exe"], frame(text))
        self.assertEqual(run.stderr, b"")
        return unframe(self, run.stdout)

    def test_create_on_a_removable_drive_then_the_host_answers_info_and_sign(self):
        status, output, errors = self.create()
        self.assertEqual(status, 0, output + errors)
        container = f"E:\\{KEY_FOLDER}\\{CONTAINER_NAME}"
        self.assertIn(f"Wrote {container}", output)
        self.assertIn("Checked: the host opens the container and signs with its key", output)
        self.assertTrue(os.path.isfile(os.path.join(self.stick, KEY_FOLDER, CONTAINER_NAME)))
        self.assertEqual(os.listdir(os.path.join(self.stick, KEY_FOLDER)), [CONTAINER_NAME],
                         "no temporary file stays behind")
        self.assertNotIn(PASSWORD, output + errors)

        status, output, errors = self.tool("drives")
        self.assertEqual(status, 0, errors)
        self.assertIn(f"container: {container} (the host uses this one)", output)

        status, output, errors = self.tool("check", "--drive", "E:", "--password-stdin",
                                           input_bytes=PASSWORD.encode("utf-8"))
        self.assertEqual(status, 0, output + errors)
        self.assertIn("the password alone (opens on any drive)", output)
        self.assertIn("Subject:      /CN=Wine signer tool/O=drivesign tests", output)
        self.assertIn("a test text signed by the host; the signature verifies", output)

        # The host itself, as the browser starts it, finds the drive and signs.
        info = request("info", "i1", password=PASSWORD)
        host_info = self.ask_host(info)
        self.assertIn("Wine signer tool", host_info)
        status, output, errors = self.tool("request", "--drive", "E:", "--json", info)
        self.assertEqual((status, output.rstrip("\r\n")), (0, host_info), errors)
        # A framed request on standard input gets the framed reply, byte for byte.
        run = self.prefix.run(["wine", INSTALL_FOLDER + "\\drivesign.exe", "request", "--drive", "E:"], frame(info))
        self.assertEqual(run.stdout, frame(host_info))

        data = "signed with a drive drivesign.exe wrote\r\n"
        reply = json.loads(self.ask_host(request("sign", "g1", password=PASSWORD, data=data)))
        self.assertEqual((reply["req_id"], reply["code"]), ("g1", "ok"))
        assert_signature_verifies(self, self.work, reply["p7s"], data)
        self.assertEqual(json.loads(self.ask_host(request("sign", "g2", password="wrong", data=data)))["code"],
                         "err_no_pass")

        status, output, errors = self.create()
        self.assertEqual(status, 1)
        self.assertIn("exists already", errors)
        # A mistyped file is named before the container that is there.
        certificate, key = self.signer
        status, _, errors = self.tool("create", "--drive", "E:", "--cert", windows_path(certificate) + "x", "--key",
                                      windows_path(key), "--password-stdin", input_bytes=b"pw\r\n")
        self.assertEqual((status, errors.strip()), (1, f"drivesign create: cannot open {windows_path(certificate)}x"))
        status, output, errors = self.create("--force")
        self.assertEqual(status, 0, output + errors)
        self.assertIn("The container it replaced was overwritten with random bytes and removed.", output)
        self.assertEqual(os.listdir(os.path.join(self.stick, KEY_FOLDER)), [CONTAINER_NAME])

    def test_create_writes_only_on_a_removable_drive_unless_told_and_check_warns(self):
        for drive, root in (("C:", "C:\\"), ("F:", "F:\\")):
            with self.subTest(drive=drive):
                status, output, errors = self.create(drive=drive)
                self.assertEqual(status, 1, output)
                self.assertEqual(errors.replace("\r\n", "\n"),
                                 f"drivesign create: {root} is not on a removable drive: the host looks for a key only "
                                 "on removable drives (USB sticks, memory cards), so it would never find one here "
                                 "(--any-folder writes there all the same: for a drive image or a test)\n")
        self.assertEqual(os.listdir(self.fixed), [])

        status, output, errors = self.create("--any-folder", drive="F:")
        self.assertEqual(status, 0, output + errors)
        self.assertTrue(os.path.isfile(os.path.join(self.fixed, KEY_FOLDER, CONTAINER_NAME)))
        status, output, errors = self.tool("check", "--drive", "F:", "--password-stdin",
                                           input_bytes=PASSWORD.encode("utf-8"))
        self.assertEqual(status, 0, output + errors)
        self.assertIn("Warning:      F:\\ is not on a removable drive", output)
        self.assertIn("the signature verifies", output)
        self.assertEqual(json.loads(self.ask_host(request("state", "s2")))["code"], "err_no_storage",
                         "the host does not look on F:")

        # A folder on the removable drive is not where the host looks either.
        os.mkdir(os.path.join(self.stick, "below"))
        status, _, errors = self.create(drive="E:\\below")
        self.assertEqual(status, 1)
        self.assertIn("E:\\below is a folder on the removable drive E:\\, not its root: the host looks only in "
                      f"E:\\{KEY_FOLDER}", errors)

    def test_a_drive_is_named_with_or_without_its_colon_and_a_missing_one_points_to_drives(self):
        status, output, errors = self.create(drive="e")
        self.assertEqual(status, 0, output + errors)
        self.assertIn(f"Wrote E:\\{KEY_FOLDER}\\{CONTAINER_NAME}", output)
        for missing in ("G:", "g"):
            with self.subTest(drive=missing):
                for status, _, errors in (self.create(drive=missing),
                                          self.tool("check", "--drive", missing, "--password-stdin")):
                    self.assertEqual(status, 1)
                    self.assertIn(": there is no drive G: (drivesign drives lists the drives the host sees)", errors)

    def test_check_shows_the_characters_of_a_name_in_utf8(self):
        certificate, key = make_signer(self.work, "utf8", common_name="Zoë Мария")
        status, output, errors = self.tool("create", "--drive", "E:", "--cert", windows_path(certificate), "--key",
                                           windows_path(key), "--password-stdin",
                                           input_bytes=(PASSWORD + "\r\n").encode("utf-8"))
        self.assertEqual(status, 0, output + errors)
        status, output, errors = self.tool("check", "--drive", "E:", "--password-stdin",
                                           input_bytes=PASSWORD.encode("utf-8"))
        self.assertEqual(status, 0, output + errors)
        self.assertIn("Subject:      /CN=Zoë Мария/O=drivesign tests", output)

    def test_binding_needs_a_serial_which_wine_drives_do_not_report(self):
        status, _, errors = self.create("--bind")
        self.assertEqual(status, 1)
        self.assertIn("cannot bind: the disk that holds E: reports no serial number", errors)
        self.assertFalse(os.path.exists(os.path.join(self.stick, KEY_FOLDER)))

    # Passwords

    def test_a_password_is_never_taken_from_the_command_line(self):
        certificate, key = self.signer
        status, _, errors = self.tool("create", "--drive", "E:", "--cert", windows_path(certificate), "--key",
                                      windows_path(key), "--password", PASSWORD)
        self.assertEqual(status, 2)
        self.assertIn("unknown option --password", errors)

    def test_the_console_prompt_does_not_echo_the_password(self):
        certificate, key = self.signer
        command = ["wine", INSTALL_FOLDER + "\\drivesign.exe", "create", "--drive", "E:", "--cert",
                   windows_path(certificate), "--key", windows_path(key)]
        transcript, status = self.run_on_a_terminal(command, [PASSWORD, PASSWORD])
        self.assertEqual(status, 0, transcript)
        # Each prompt is followed by the line end and nothing that was typed.
        self.assertIn("Password for the key container: \r\r\nAgain, to confirm: \r\r\nWrote E:\\", transcript)
        self.assertNotIn(PASSWORD, transcript)
        self.assertEqual(json.loads(self.ask_host(request("state", "s1")))["code"], "ok")
        self.assertIn("Wine signer tool", self.ask_host(request("info", "i2", password=PASSWORD)))

    def test_a_typed_password_is_stored_as_utf8_whatever_the_console_code_page(self):
        # The browser sends the password as UTF-8: a password typed on a
        # console set to another code page must still open from it.
        certificate, key = self.signer
        for code_page, password in (("850", "Pässwort für 7 Kürbisfelder"), ("1251", "Пароль Маши: 7 зелёных яблок")):
            with self.subTest(code_page=code_page):
                command = ["wine", "cmd", "/c", "chcp", code_page, ">nul", "&", INSTALL_FOLDER + "\\drivesign.exe",
                           "create", "--force", "--drive", "E:", "--cert", windows_path(certificate), "--key",
                           windows_path(key)]
                transcript, status = self.run_on_a_terminal(command, [password, password])
                self.assertEqual(status, 0, transcript)
                reply = json.loads(self.ask_host(request("sign", "u1", password=password, data="typed")))
                self.assertEqual(reply["code"], "ok", transcript)

    def test_change_password_takes_a_typed_non_ascii_password_and_leaves_nothing_for_the_old_one(self):
        status, _, errors = self.create()
        self.assertEqual(status, 0, errors)
        new_password = "Zaunkönige im Nebel, 7 Kürbisse"
        command = ["wine", "cmd", "/c", "chcp", "850", ">nul", "&", INSTALL_FOLDER + "\\drivesign.exe",
                   "change-password", "--drive", "E:"]
        transcript, status = self.run_on_a_terminal(
            command, [PASSWORD, new_password, new_password],
            [b"Current password of the key container: ", b"New password: ", b"Again, to confirm: "])
        self.assertEqual(status, 0, transcript)
        self.assertIn("Changed the password of E:\\...\\" + CONTAINER_NAME, transcript)
        self.assertNotIn(new_password, transcript)
        self.assertEqual(os.listdir(os.path.join(self.stick, KEY_FOLDER)), [CONTAINER_NAME])
        reply = json.loads(self.ask_host(request("sign", "c1", password=new_password, data="changed")))
        self.assertEqual(reply["code"], "ok", transcript)
        reply = json.loads(self.ask_host(request("sign", "c2", password=PASSWORD, data="changed")))
        self.assertEqual(reply["code"], "err_no_pass")

    def test_started_in_a_window_of_its_own_it_says_what_it_is_and_waits_for_a_key(self):
        # Started straight on a terminal, drivesign.exe is the only process
        # of its console, as after a double-click: it waits for a key, also
        # after a command (the Start menu's "drivesign doctor").
        for arguments, shown in (([], "drivesign is a command-line tool: it does its work in a Command Prompt."),
                                 (["doctor"], "problem: no browser knows the host")):
            with self.subTest(arguments=arguments):
                transcript, status = self.run_on_a_terminal(["wine", INSTALL_FOLDER + "\\drivesign.exe", *arguments], [])
                self.assertIn(shown, transcript)
                self.assertIn("Press a key to close this window.", transcript)
                self.assertTrue(self.waited_for_a_key, transcript)
        # From a Command Prompt it shares the console and ends at once.
        transcript, status = self.run_on_a_terminal(["wine", "cmd", "/c", INSTALL_FOLDER + "\\drivesign.exe"], [])
        self.assertEqual(status, 2)
        self.assertIn("Usage: drivesign COMMAND [options]", transcript)
        self.assertNotIn("Press a key", transcript)

    def run_on_a_terminal(self, command, answers,
                          prompts=(b"Password for the key container: ", b"Again, to confirm: ")):
        """Runs command on a new pseudo-terminal, typing each answer after its
        prompt, and a key when it asks for one before its window closes
        (waited_for_a_key tells whether it was still running then). Returns
        the text the terminal showed and the exit status.
        Wine's console draws text with escape sequences, a blank as "move
        right by one"; the text is given without them."""
        closing = b"Press a key to close this window."
        self.waited_for_a_key = False
        reaped = (0, 0)
        pid, terminal = pty.fork()
        if pid == 0:
            # Wide enough that no line of ours wraps.
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 200, 0, 0))
            os.execvpe(command[0], command, dict(self.prefix.env, **UTF8_LOCALE))
        transcript = b""
        pending = list(answers)
        deadline = time.monotonic() + 60
        try:
            while time.monotonic() < deadline:
                ready, _, _ = select.select([terminal], [], [], 1)
                if not ready:
                    continue
                try:
                    chunk = os.read(terminal, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                transcript += chunk
                shown = shown_text(transcript)
                typed = len(answers) - len(pending)
                if pending and prompts[typed] in shown:
                    time.sleep(0.3)
                    os.write(terminal, pending.pop(0).encode("utf-8") + b"\r")
                elif closing in shown and not self.waited_for_a_key:
                    time.sleep(1)
                    reaped = os.waitpid(pid, os.WNOHANG)
                    self.waited_for_a_key = reaped == (0, 0)
                    if not self.waited_for_a_key:
                        break
                    os.write(terminal, b"x")
        finally:
            os.close(terminal)
        if reaped == (0, 0):
            reaped = os.waitpid(pid, 0)
        wait_status = reaped[1]
        return shown_text(transcript).decode("utf-8", "replace"), os.waitstatus_to_exitcode(wait_status)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--host", required=True)
    ARGS, rest = parser.parse_known_args()
    require_wine()
    for program in (ARGS.tool, ARGS.host):
        if not os.path.exists(program):
            skip_or_fail(f"{program} has not been built")
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
