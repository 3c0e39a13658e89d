#!/usr/bin/env python3
"""The Windows host under Wine against Wine drives backed by local folders.

The key containers are written by the Linux drivesign tool; "info" must
answer byte for byte what the Linux host's code answers for the same folder,
and "sign" must give a signature that openssl cms verifies on Linux.

  key_drive_test.py --host HOST.exe --linux-build BUILD_DIR
"""

import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_prefix import WinePrefix, require_wine, skip_or_fail  # noqa: E402

KEY_FOLDER = "..."
CONTAINER_NAME = "924a98573ce1437bc75432a647f27508"
PASSWORD = "wine password"

ARGS = None


def frame(text):
    body = text.encode("utf-8")
    return struct.pack("<I", len(body)) + body


def unframe(test, output):
    """The text of the one frame that output must be, length and all."""
    test.assertGreaterEqual(len(output), 4)
    (length,) = struct.unpack("<I", output[:4])
    test.assertEqual(len(output), 4 + length)
    return output[4:].decode("utf-8")


def request(command, req_id, password=PASSWORD, data=""):
    return json.dumps({"command": command, "req_id": req_id, "password": password, "data": data})


def openssl(*arguments, cwd=None):
    subprocess.run(["openssl", *arguments], cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def make_signer(folder, name, start=None, end=None, common_name=None):
    """A self-signed certificate and its unencrypted key; with start and end
    (YYYYMMDDHHMMSSZ) it is valid exactly from start to end. Its common name
    is "Wine signer NAME" unless common_name (UTF-8) is given."""
    key = os.path.join(folder, name + ".key")
    certificate = os.path.join(folder, name + ".pem")
    subject = f"/CN={common_name or 'Wine signer ' + name}/O=drivesign tests"
    if start is None:
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", certificate,
                "-subj", subject, "-utf8", "-days", "30")
        return certificate, key
    ca = os.path.join(folder, name + "-ca")
    os.mkdir(ca)
    open(os.path.join(ca, "index.txt"), "w").close()
    with open(os.path.join(ca, "serial"), "w") as serial:
        serial.write("1A2B3C\n")
    with open(os.path.join(ca, "ca.cnf"), "w") as config:
        config.write("[ca]\ndefault_ca = signer\n"
                     "[signer]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\n"
                     "default_md = sha256\npolicy = anything\nunique_subject = no\n"
                     "[anything]\ncommonName = supplied\norganizationName = optional\n")
    request_file = os.path.join(ca, "request.csr")
    openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request_file,
            "-subj", subject)
    openssl("ca", "-batch", "-config", "ca.cnf", "-selfsign", "-keyfile", key, "-in", request_file,
            "-out", certificate, "-startdate", start, "-enddate", end, "-notext", cwd=ca)
    return certificate, key


def assert_signature_verifies(test, work, p7s_hex, data):
    """Fails test unless p7s_hex is a detached signature of data that openssl
    cms verifies (the signer's certificate is not checked against a CA)."""
    test.assertRegex(p7s_hex, "^[0-9A-F]+$")
    signature = os.path.join(work, "signature.p7s")
    content = os.path.join(work, "content.bin")
    with open(signature, "wb") as out:
        out.write(bytes.fromhex(p7s_hex))
    with open(content, "wb") as out:
        out.write(data.encode("utf-8"))
    run = subprocess.run(["openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", signature,
                          "-content", content, "-noverify", "-out", os.devnull],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    test.assertEqual(run.returncode, 0, run.stdout)


class KeyDrivesUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tool = os.path.join(ARGS.linux_build, "drivesign")
        cls.work = tempfile.mkdtemp(prefix="drivesign-wine-drives-")
        cls.password_file = os.path.join(cls.work, "password")
        with open(cls.password_file, "w") as password:
            password.write(PASSWORD)
        cls.signer = make_signer(cls.work, "now")
        cls.drives = {}
        for letter in "DEF":
            cls.drives[letter] = os.path.join(cls.work, "drive-" + letter)
            os.mkdir(cls.drives[letter])
        cls.prefix = WinePrefix()
        # D: is a fixed disk, E: and F: are removable.
        cls.prefix.add_drives([("D", cls.drives["D"], False), ("E", cls.drives["E"], True),
                               ("F", cls.drives["F"], True)])

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        for folder in self.drives.values():
            for entry in os.listdir(folder):
                shutil.rmtree(os.path.join(folder, entry))

    def write_container(self, letter, signer):
        certificate, key = signer
        # The Linux tool writes into the folder behind the Wine drive, which
        # Linux sees as no removable drive.
        subprocess.run([self.tool, "create", "--drive", self.drives[letter], "--any-folder", "--cert", certificate,
                        "--key", key, "--password-file", self.password_file, "--weak-password"],
                       check=True, stdout=subprocess.DEVNULL)

    def ask_windows_host(self, text, extra_env=None):
        run = self.prefix.run(["wine", ARGS.host], frame(text), extra_env)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr, b"")
        return unframe(self, run.stdout)

    def ask_linux_host_code(self, letter, text):
        run = subprocess.run([self.tool, "request", "--drive", self.drives[letter], "--json", text],
                             check=True, stdout=subprocess.PIPE)
        return run.stdout.decode("utf-8").rstrip("\n")

    def assert_code(self, reply_text, code):
        self.assertEqual(json.loads(reply_text)["code"], code, reply_text)

    def test_a_fixed_drive_is_ignored(self):
        self.write_container("D", self.signer)
        self.assert_code(self.ask_windows_host(request("state", "s1")), "err_no_storage")

    def test_state_info_and_sign_on_the_first_removable_drive_with_a_container(self):
        self.write_container("D", self.signer)
        # On E: a folder under the container's name is no container file.
        os.makedirs(os.path.join(self.drives["E"], KEY_FOLDER, CONTAINER_NAME))
        self.write_container("F", self.signer)

        self.assert_code(self.ask_windows_host(request("state", "s2")), "ok")

        info = request("info", "i2")
        self.assertEqual(self.ask_windows_host(info), self.ask_linux_host_code("F", info))
        self.assertIn("Wine signer now", self.ask_windows_host(info))

        data = "signed under Wine\r\n\u00e9"
        reply = json.loads(self.ask_windows_host(request("sign", "g2", data=data)))
        self.assertEqual((reply["req_id"], reply["code"]), ("g2", "ok"))
        self.assert_verifies(reply["p7s"], data)

        self.assert_code(self.ask_windows_host(request("sign", "g3", password="wrong", data=data)),
                         "err_no_pass")

    def test_a_container_reached_through_a_link_off_the_drive_is_none(self):
        # Wine shows a symbolic link in the folder behind a drive as a link
        # (a reparse point) that leads to the drive of its target; Wine 8
        # cannot make a junction itself. Each link here leads to the key
        # folder of D:, a fixed disk.
        self.write_container("D", self.signer)
        fixed_folder = os.path.join(self.drives["D"], KEY_FOLDER)
        removable_folder = os.path.join(self.drives["E"], KEY_FOLDER)

        def link_the_key_folder():
            os.symlink(fixed_folder, removable_folder)

        def link_the_container():
            os.mkdir(removable_folder)
            os.symlink(os.path.join(fixed_folder, CONTAINER_NAME), os.path.join(removable_folder, CONTAINER_NAME))

        for what, plant in (("key folder", link_the_key_folder), ("container", link_the_container)):
            with self.subTest(what):
                plant()
                for command in ("state", "info", "sign"):
                    self.assert_code(self.ask_windows_host(request(command, "l1")), "err_no_storage")
            if os.path.islink(removable_folder):
                os.remove(removable_folder)
            else:
                shutil.rmtree(removable_folder)

    maxDiff = None

    def test_info_shows_the_same_dates_as_on_linux_from_1940_to_9999(self):
        signer = make_signer(self.work, "wide", start="19400229235900Z", end="99991231235900Z")
        self.write_container("E", signer)
        info = request("info", "i3")
        windows_reply = self.ask_windows_host(info)
        self.assertEqual(windows_reply, self.ask_linux_host_code("E", info))
        self.assertIn("29.02.1940 23:59", windows_reply)
        self.assertIn("31.12.9999 23:59", windows_reply)

    def test_a_planted_openssl_cnf_in_the_compiled_in_folder_changes_nothing(self):
        with open(ARGS.host, "rb") as host:
            program = host.read()
        # OpenSSL's folders as compiled in: the configuration folder (named
        # by the certificate file inside it), the module and engine folders.
        found = re.search(rb"\0([^\0]+)/cert\.pem\0", program)
        self.assertIsNotNone(found)
        folder = found.group(1).decode("ascii")
        folders = [folder] + [name.decode("ascii") for name in
                              re.findall(rb"\0([^\0]+/(?:ossl-modules|engines-3))\0", program)]
        self.assertGreater(len(folders), 1)
        for compiled_in in folders:
            # Only an administrator may create a folder there on Windows.
            self.assertRegex(compiled_in, r"(?i)^C:[/\\]Windows[/\\]System32[/\\]")
        planted = os.path.join(self.prefix.unix_folder(folder), "openssl.cnf")
        # Were it read, no algorithm would be found and signing would fail.
        with open(planted, "w") as config:
            config.write("openssl_conf = planted\n[planted]\nalg_section = planted_algorithms\n"
                         "[planted_algorithms]\ndefault_properties = fips=yes\n")
        try:
            self.write_container("E", self.signer)
            data = "config planted"
            reply = json.loads(self.ask_windows_host(request("sign", "c1", data=data)))
            self.assertEqual(reply["code"], "ok", reply)
            self.assert_verifies(reply["p7s"], data)
        finally:
            os.remove(planted)

    def assert_verifies(self, p7s_hex, data):
        assert_signature_verifies(self, self.work, p7s_hex, data)

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--linux-build", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.host = os.path.abspath(ARGS.host)
    # Checked before the tests start, so that a suite that cannot run ends
    # as skipped (or failed under CI) as a whole.
    require_wine()
    if not os.path.exists(ARGS.host):
        skip_or_fail(f"{ARGS.host} has not been built")
    if not os.path.exists(os.path.join(ARGS.linux_build, "drivesign")):
        skip_or_fail(f"the Linux tool has not been built in {ARGS.linux_build}")
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
