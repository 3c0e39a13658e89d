#!/usr/bin/env python3
"""The Windows packages under Wine: the MSI packages installed and removed
with msiexec in both scopes, an upgrade from a package of a lower version,
the zip, and signing with a throwaway certificate.

  installer_test.py --build BUILD --version VERSION --package-script scripts/package-windows.sh
                    --extension extension/webextension --page extension/page

BUILD is the Windows build folder, holding the programs and what
scripts/package-windows.sh made of them (drivesign-VERSION-x64.msi,
drivesign-VERSION-x64-per-user.msi, drivesign-VERSION-x64.zip) with the
unpacked extension of the folder given and the page library of --page; the
test makes the packages of a lower version (with an extension of nested
folders) and the signed packages itself with the same script.
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from key_drive_test import frame, openssl, request, unframe  # noqa: E402
from tool_test import BROWSER_KEYS, BROWSER_TITLES, HOST_NAME  # noqa: E402
from wine_prefix import WinePrefix, require_wine, skip_or_fail  # noqa: E402

LOWER_VERSION = "0.99"
PROGRAMS = ["drivesign-host.exe", "drivesign.exe"]
MANIFESTS = [f"{HOST_NAME}.{browser}.json" for browser in BROWSER_KEYS]
PER_MACHINE_FOLDER = "C:\\Program Files\\drivesign"
# The page library's files in the folder "page" beside the programs: its npm
# package, as the Debian package ships it too.
PAGE_LIBRARY = ["README.md", "drivesign.d.ts", "drivesign.js", "package.json"]
UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
# The installer's own key, where it keeps the folder and the extension IDs.
INSTALLER_KEY = "Software\\drivesign"
# What Apps calls each package.
DISPLAY_NAMES = {"HKLM": "drivesign", "HKCU": "drivesign (for me)"}
# Where each scope's PATH is kept.
PATH_KEYS = {"HKLM": "HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\Environment",
             "HKCU": "HKCU\\Environment"}
HELP_LINK = "https://drivesign.org/start"
OTHER_CHROMIUM_IDS = ["abcdefghijklmnopabcdefghijklmnop", "bbcdefghijklmnopabcdefghijklmnop"]
OTHER_FIREFOX_ID = "other@example.org"
ROOTS = {"HKLM": "HKEY_LOCAL_MACHINE", "HKCU": "HKEY_CURRENT_USER"}
# The drivesign extension's own IDs, which the packages register.
CHROMIUM_ORIGIN = "chrome-extension://opfdjakojceonmfocfiodkekelpkjcnh/"
FIREFOX_ID = "drivesign@drivesign.org"

ARGS = None


def host_key(root, browser):
    return f"{root}\\{BROWSER_KEYS[browser]}\\{HOST_NAME}"


def packages(folder, version):
    return (os.path.join(folder, f"drivesign-{version}-x64.msi"),
            os.path.join(folder, f"drivesign-{version}-x64-per-user.msi"),
            os.path.join(folder, f"drivesign-{version}-x64.zip"))


def digest(content):
    return hashlib.sha256(content).hexdigest()


def folder_files(folder):
    """The files under folder by their relative paths (with "/"), with the
    digests of their bytes, and the relative paths of the folders under it."""
    files, folders = {}, []
    for parent, subfolders, names in os.walk(folder):
        relative = os.path.relpath(parent, folder).replace(os.sep, "/")
        prefix = "" if relative == "." else relative + "/"
        folders += [prefix + name for name in subfolders]
        for name in names:
            with open(os.path.join(parent, name), "rb") as file:
                files[prefix + name] = digest(file.read())
    return files, sorted(folders)


def zip_folder_files(archive, prefix):
    """The files of the zip archive under prefix by their paths below it,
    with the digests of their bytes."""
    return {name[len(prefix):]: digest(archive.read(name)) for name in archive.namelist()
            if name.startswith(prefix) and not name.endswith("/")}


def page_library():
    """The files of the folder "page" as folder_files gives them: the page
    library's files with the bytes of those of --page, and no folders."""
    files = {}
    for name in PAGE_LIBRARY:
        with open(os.path.join(ARGS.page, name), "rb") as file:
            files[name] = digest(file.read())
    return files, []


def nested_extension(folder):
    """An extension for the lower version: the real one plus a folder that
    holds only folders ("older") and a file, neither of which the real one
    has, so that the upgrade must remove them."""
    shutil.copytree(ARGS.extension, folder)
    for language in ("fr", "it"):
        os.makedirs(os.path.join(folder, "older", language))
        with open(os.path.join(folder, "older", language, "messages.json"), "w", encoding="utf-8") as file:
            json.dump({"name": {"message": f"drivesign {language}"}}, file)
    with open(os.path.join(folder, "older.js"), "w", encoding="utf-8") as file:
        file.write("// only in the older version\n")
    return folder


def package(output, *options):
    subprocess.run(["bash", ARGS.package_script, "--output", output, *options], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def msiinfo(*arguments):
    """What msiinfo (msitools) prints for arguments."""
    return subprocess.run(["msiinfo", *arguments], check=True, stdout=subprocess.PIPE).stdout.decode("utf-8")


def version_resource(program):
    """The file and product version numbers of a program's fixed version
    information, as (major, minor) pairs."""
    with open(program, "rb") as file:
        image = file.read()
    start = image.find(struct.pack("<I", 0xFEEF04BD))
    if start < 0:
        return None
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", image, start + 8)
    return (file_ms >> 16, file_ms & 0xFFFF, file_ls), (product_ms >> 16, product_ms & 0xFFFF, product_ls)


def is_stripped(program):
    """True when the program carries no symbol table and no debug sections."""
    with open(program, "rb") as file:
        image = file.read()
    (header,) = struct.unpack_from("<I", image, 0x3C)
    sections, symbol_table, symbols, optional_size = struct.unpack_from("<xxxxxxH4xIIH", image, header)
    first_section = header + 24 + optional_size
    names = [image[first_section + 40 * index:first_section + 40 * index + 8].rstrip(b"\0")
             for index in range(sections)]
    return symbol_table == 0 and symbols == 0 and not any(name.startswith(b".debug") or name.startswith(b"/")
                                                          for name in names)


class PackagesUnderWine(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="drivesign-wine-installer-")
        cls.machine_msi, cls.user_msi, cls.zip = packages(ARGS.build, ARGS.version)
        lower = os.path.join(cls.work, "lower")
        cls.lower_extension = nested_extension(os.path.join(cls.work, "lower-extension"))
        package(lower, "--version", LOWER_VERSION, "--extension", cls.lower_extension)
        cls.lower_machine_msi, cls.lower_user_msi, cls.lower_zip = packages(lower, LOWER_VERSION)
        cls.prefix = WinePrefix()
        cls.user_folder = cls.expand("%LOCALAPPDATA%") + "\\Programs\\drivesign"

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def expand(cls, text):
        run = cls.prefix.run(["wine", "cmd", "/c", "echo", text])
        return run.stdout.decode("utf-8").strip()

    def msiexec(self, *arguments):
        """Runs msiexec quietly and prints the seconds it took."""
        start = time.monotonic()
        run = self.prefix.run(["wine", "msiexec", *arguments, "/qn"], timeout=300)
        seconds = time.monotonic() - start
        self.assertEqual(run.returncode, 0, f"msiexec {arguments}: {run.stdout} {run.stderr}")
        print(f"msiexec {' '.join(os.path.basename(argument) for argument in arguments)} /qn: {seconds:.1f} s",
              file=sys.stderr)

    def registry(self, *queries):
        """The values of registry keys, read by one Wine process: each query
        is the arguments of one `reg query`. Returns a map from each key
        found, upper case and with its root written out, to its values by
        name ("(Default)" for the default value)."""
        command = " & ".join("reg query " + query for query in queries)
        run = self.prefix.run(["wine", "cmd", "/c", command])
        keys = {}
        values = None
        for line in run.stdout.decode("utf-8", "replace").splitlines():
            if line.startswith("HKEY_"):
                values = keys.setdefault(line.strip().upper(), {})
            elif values is not None and line.startswith("    "):
                fields = line.strip().split("    ")
                values[fields[0]] = fields[2] if len(fields) == 3 else ""
        return keys

    def host_keys(self):
        """The default value of each browser's key of the host, by root and
        browser; a key that does not exist is left out."""
        queries = [f"{host_key(root, browser)} /ve" for root in ROOTS for browser in BROWSER_KEYS]
        keys = self.registry(*queries)
        found = {}
        for root, full_root in ROOTS.items():
            for browser in BROWSER_KEYS:
                key = host_key(full_root, browser).upper()
                if key in keys:
                    found[(root, browser)] = keys[key]["(Default)"]
        return found

    def unix_path(self, windows_path):
        folder, name = windows_path.rsplit("\\", 1)
        return os.path.join(self.prefix.unix_folder(folder), name)

    def exists(self, windows_path):
        """Whether a file or folder exists on C:, without creating folders."""
        unix = os.path.join(self.prefix.folder, "drive_c")
        for part in windows_path.split("\\")[1:]:
            entries = {entry.lower(): entry for entry in os.listdir(unix)} if os.path.isdir(unix) else {}
            if part.lower() not in entries:
                return False
            unix = os.path.join(unix, entries[part.lower()])
        return True

    def apps_entries(self):
        """The values of each entry of drivesign in Apps. Wine keeps per-user
        products there under HKEY_LOCAL_MACHINE too, so both roots are read."""
        products = self.registry(*(f"{root}\\{UNINSTALL_KEY} /s" for root in ROOTS))
        return [values for values in products.values() if values.get("DisplayName") in DISPLAY_NAMES.values()]

    def installed_products(self):
        """The versions of drivesign that Apps lists, with the command that
        removes each."""
        return [(values.get("DisplayVersion"), values.get("UninstallString")) for values in self.apps_entries()]

    def path_entries(self, root):
        """The folders of the scope's PATH variable (reg is run by itself:
        cmd would pass the quotes a key with blanks needs on to it)."""
        run = self.prefix.run(["wine", "reg", "query", PATH_KEYS[root], "/v", "PATH"])
        for line in run.stdout.decode("utf-8", "replace").splitlines():
            fields = line.strip().split("    ")
            if len(fields) == 3 and fields[0].upper() == "PATH":
                return [entry for entry in fields[2].split(";") if entry]
        return []

    def start_menu_entries(self):
        """The Start menu entries of drivesign anywhere on C:."""
        found = []
        for parent, _, names in os.walk(os.path.join(self.prefix.folder, "drive_c")):
            found += [os.path.join(parent, name) for name in names if name.lower() == "drivesign doctor.lnk"]
        return found

    def manifest_ids(self, folder, browser):
        with open(self.unix_path(f"{folder}\\{HOST_NAME}.{browser}.json"), "rb") as file:
            manifest = json.loads(file.read().decode("utf-8"))
        return manifest["allowed_extensions" if browser == "firefox" else "allowed_origins"]

    def tool(self, folder, *arguments):
        run = self.prefix.run(["wine", folder + "\\drivesign.exe", *arguments])
        return run.returncode, run.stdout.decode("utf-8", "replace").replace("\r\n", "\n")

    def assert_extension_installed(self, folder, extension):
        """The installed extension folder beside the programs holds exactly
        the files and folders of the unpacked extension."""
        self.assertEqual(folder_files(self.prefix.unix_folder(folder + "\\extension")), folder_files(extension))

    def assert_installed(self, folder, root, scope_words):
        """What an installed package must hold and register, and that the
        browsers' registrations lead to a host that answers."""
        unix_folder = self.prefix.unix_folder(folder)
        self.assertEqual(sorted(os.listdir(unix_folder)), sorted(PROGRAMS + MANIFESTS + ["extension", "page"]))
        self.assert_extension_installed(folder, ARGS.extension)
        self.assertEqual(folder_files(self.prefix.unix_folder(folder + "\\page")), page_library())
        for program in PROGRAMS:
            path = os.path.join(unix_folder, program)
            major, minor = (int(number) for number in ARGS.version.split("."))
            self.assertEqual(version_resource(path), ((major, minor, 0), (major, minor, 0)), program)
            self.assertTrue(is_stripped(path), program)
        self.assertEqual(self.host_keys(), {(root, browser): f"{folder}\\{HOST_NAME}.{browser}.json"
                                            for browser in BROWSER_KEYS})
        for browser in BROWSER_KEYS:
            with self.subTest(browser=browser):
                manifest_path = f"{folder}\\{HOST_NAME}.{browser}.json"
                with open(self.unix_path(manifest_path), "rb") as file:
                    manifest = json.loads(file.read().decode("utf-8"))
                allowed = {"allowed_extensions": [FIREFOX_ID]} if browser == "firefox" else \
                    {"allowed_origins": [CHROMIUM_ORIGIN]}
                self.assertEqual(manifest, {"name": HOST_NAME, "description": manifest["description"],
                                            "path": "drivesign-host.exe", "type": "stdio", **allowed})
        # The host a browser starts: the "path" of the registered manifest,
        # taken from the manifest's folder.
        chrome_manifest = self.host_keys()[(root, "chrome")]
        host = chrome_manifest.rsplit("\\", 1)[0] + "\\drivesign-host.exe"
        run = self.prefix.run(["wine", host], frame(request("version", "v1")))
        self.assertEqual(json.loads(unframe(self, run.stdout)), {"p7s": ARGS.version, "req_id": "v1", "code": "ok"})

        status, output = self.tool(folder, "doctor")
        self.assertEqual(status, 0, output)
        for browser, title in BROWSER_TITLES.items():
            self.assertRegex(output, f"ok: +{title} \\({scope_words}\\): ")

        # What Apps shows, the folder on the scope's PATH and the Start menu entry.
        entries = self.apps_entries()
        self.assertEqual([(entry["DisplayName"], entry.get("InstallLocation"), entry.get("HelpLink"))
                          for entry in entries], [(DISPLAY_NAMES[root], folder + "\\", HELP_LINK)])
        print(f"Apps entry ({root}): {entries[0]}", file=sys.stderr)
        self.assertIn(folder + "\\", self.path_entries(root))
        self.assertEqual(len(self.start_menu_entries()), 1)

    def assert_removed(self, folder):
        self.assertFalse(self.exists(folder), f"{folder} is left")
        self.assertEqual(self.host_keys(), {})
        self.assertEqual(self.installed_products(), [])
        self.assertEqual(self.start_menu_entries(), [])
        for root in ROOTS:
            self.assertNotIn(folder + "\\", self.path_entries(root))
            self.assertEqual(self.registry(f"{root}\\{INSTALLER_KEY}"), {}, "the installer's key is removed")

    def tearDown(self):
        # Whatever a failed test left installed, so that the next starts clean.
        for _, uninstall in self.installed_products():
            product_code = uninstall[uninstall.index("{"):]
            self.prefix.run(["wine", "msiexec", "/x", product_code, "/qn"], timeout=300)

    def installed_versions(self):
        return [version for version, _ in self.installed_products()]

    def test_per_machine_upgrade_from_a_lower_version_and_uninstall(self):
        self.msiexec("/i", self.lower_machine_msi)
        self.assertEqual(self.installed_versions(), [LOWER_VERSION])

        # The folder is fixed: its property is private, so a command line
        # cannot move the host to a folder that other users may change.
        self.msiexec("/i", self.machine_msi, "HostFolder=C:\\elsewhere\\")
        self.assertFalse(self.exists("C:\\elsewhere"))
        products = self.installed_products()
        self.assertEqual(self.installed_versions(), [ARGS.version], "replaced in place")
        self.assertRegex(products[0][1], r"(?i)^MsiExec\.exe /X\{[0-9A-F-]{36}\}$")
        self.assertTrue(self.exists(PER_MACHINE_FOLDER))
        self.assert_installed(PER_MACHINE_FOLDER, "HKLM", "system-wide")

        # A lower version does not replace a higher one.
        run = self.prefix.run(["wine", "msiexec", "/i", self.lower_machine_msi, "/qn"], timeout=300)
        self.assertNotEqual(run.returncode, 0)
        self.assertEqual(self.installed_versions(), [ARGS.version])

        self.msiexec("/x", self.machine_msi)
        self.assert_removed(PER_MACHINE_FOLDER)

    def test_per_user_install_touches_nothing_of_the_machine_and_uninstalls(self):
        self.msiexec("/i", self.lower_user_msi)
        self.assert_extension_installed(self.user_folder, self.lower_extension)
        self.msiexec("/i", self.user_msi)
        self.assertEqual(self.installed_versions(), [ARGS.version])
        self.assertFalse(self.exists(PER_MACHINE_FOLDER))
        self.assert_installed(self.user_folder, "HKCU", "per user")

        self.msiexec("/x", self.user_msi)
        self.assert_removed(self.user_folder)

    def test_extension_ids_given_to_the_installer_stay_through_upgrade_and_repair(self):
        self.msiexec("/i", self.lower_machine_msi, "EXTENSION_IDS=" + ",".join(OTHER_CHROMIUM_IDS),
                     "FIREFOX_IDS=" + OTHER_FIREFOX_ID)
        # Neither the upgrade nor the repair is given them again. The repair
        # is written as properties: Wine's msiexec takes no package after /fa.
        for step in (("/i", self.machine_msi), ("/i", self.machine_msi, "REINSTALL=ALL", "REINSTALLMODE=amus")):
            with self.subTest(step=" ".join(step[2:]) or "upgrade"):
                self.msiexec(*step)
                for browser in BROWSER_KEYS:
                    self.assertEqual(self.manifest_ids(PER_MACHINE_FOLDER, browser),
                                     [OTHER_FIREFOX_ID] if browser == "firefox" else
                                     [f"chrome-extension://{id}/" for id in OTHER_CHROMIUM_IDS], browser)
                status, output = self.tool(PER_MACHINE_FOLDER, "doctor", "--extension-id", OTHER_CHROMIUM_IDS[1],
                                           "--extension-id", OTHER_FIREFOX_ID)
                self.assertEqual(status, 0, output)
                self.assertIn(f"allows {OTHER_CHROMIUM_IDS[1]} to start the host", output)
                self.assertIn(f"allows {OTHER_FIREFOX_ID} to start the host", output)
        self.assertEqual(self.installed_versions(), [ARGS.version])

        # The tool sends an administrator to the installer instead of
        # rewriting what the next upgrade would put back.
        refusals = {"install": f"msiexec /i drivesign-{ARGS.version}-x64.msi EXTENSION_IDS=ID FIREFOX_IDS=ID",
                    "uninstall": "remove drivesign in Apps"}
        for command, advice in refusals.items():
            with self.subTest(command=command):
                run = self.prefix.run(["wine", PER_MACHINE_FOLDER + "\\drivesign.exe", command, "--system"])
                errors = run.stderr.decode("utf-8", "replace")
                self.assertEqual(run.returncode, 1, errors)
                self.assertIn("drivesign's installer registered the host for every user of this machine", errors)
                self.assertIn(advice, errors)
        self.msiexec("/x", self.machine_msi)
        self.assert_removed(PER_MACHINE_FOLDER)

        # A transform or Group Policy gives the property in the package's
        # Property table, as this copy holds it.
        transformed = os.path.join(self.work, "transformed.msi")
        shutil.copy(self.machine_msi, transformed)
        subprocess.run(["msibuild", transformed, "-q", "INSERT INTO `Property` (`Property`, `Value`) VALUES "
                        f"('EXTENSION_IDS', '{OTHER_CHROMIUM_IDS[0]}')"], check=True)
        self.msiexec("/i", transformed)
        self.assertEqual(self.manifest_ids(PER_MACHINE_FOLDER, "edge"), [f"chrome-extension://{OTHER_CHROMIUM_IDS[0]}/"])
        self.assertEqual(self.manifest_ids(PER_MACHINE_FOLDER, "firefox"), [FIREFOX_ID])
        self.msiexec("/x", transformed)

    def test_a_rebuilt_package_of_the_same_version_replaces_the_installed_one(self):
        self.msiexec("/i", self.user_msi)
        (first,) = self.installed_products()
        rebuilt = os.path.join(self.work, "rebuilt")
        package(rebuilt)
        rebuilt_user_msi = packages(rebuilt, ARGS.version)[1]
        self.msiexec("/i", rebuilt_user_msi)
        products = self.installed_products()
        self.assertEqual(len(products), 1, products)
        self.assertEqual(products[0][0], ARGS.version)
        self.assertNotEqual(products[0][1], first[1], "the rebuilt package is a product of its own")
        self.assert_installed(self.user_folder, "HKCU", "per user")
        self.msiexec("/x", rebuilt_user_msi)
        self.assert_removed(self.user_folder)

    def test_a_double_click_shows_progress_and_what_was_done(self):
        # The dialogs of the full user interface msiexec shows for a
        # double-click: progress before the installing starts, and at the end
        # what was done (or cancelled, or failed).
        for msi in (self.machine_msi, self.user_msi):
            with self.subTest(msi=os.path.basename(msi)):
                sequence = dict(line.split("\t")[::2] for line in msiinfo("export", msi, "InstallUISequence")
                                .splitlines()[3:])
                self.assertEqual({action: sequence.get(action) for action in
                                  ("ProgressDlg", "ExecuteAction", "ExitDlg", "CancelledDlg", "FailedDlg")},
                                 {"ProgressDlg": "1299", "ExecuteAction": "1300", "ExitDlg": "-1",
                                  "CancelledDlg": "-2", "FailedDlg": "-3"})
                events = msiinfo("export", msi, "EventMapping")
                self.assertIn("ProgressDlg\tBar\tSetProgress\tProgress", events)
                controls = msiinfo("export", msi, "Control")
                self.assertIn("is installed", controls)

    def test_the_scopes_as_the_packages_declare_them(self):
        # Windows asks for an administrator according to these, which Wine,
        # where everyone is one, does not show: the per-user package says it
        # needs no elevation (word count bit 8) and sets no ALLUSERS; the
        # per-machine one installs for all users. Neither changes the access
        # rights of what it installs: the folder keeps those of Program Files.
        for msi, no_elevation, all_users in ((self.machine_msi, 0, ["1"]), (self.user_msi, 8, [])):
            with self.subTest(msi=os.path.basename(msi)):
                summary = msiinfo("suminfo", msi)
                word_count = int(re.search(r"^Source: (\d+)", summary, re.MULTILINE).group(1))
                self.assertEqual(word_count & 8, no_elevation)
                properties = [line.split("\t") for line in msiinfo("export", msi, "Property").splitlines()]
                self.assertEqual([value for name, value in properties if name == "ALLUSERS"], all_users)
                tables = msiinfo("tables", msi).split()
                self.assertNotIn("LockPermissions", tables)
                self.assertNotIn("MsiLockPermissionsEx", tables)

    def test_the_zip_holds_the_programs_the_extension_the_page_library_and_how_to_register_them(self):
        # The build's zip, and the test's own unsigned one, whose programs
        # must be the build's byte for byte (the build's may be signed).
        for path, extension, same_programs in ((self.zip, ARGS.extension, False),
                                               (self.lower_zip, self.lower_extension, True)):
            with self.subTest(zip=os.path.basename(path)), zipfile.ZipFile(path) as archive:
                files = [name for name in archive.namelist() if not name.endswith("/")]
                in_extension, in_page = "drivesign/extension/", "drivesign/page/"
                self.assertEqual(sorted(name for name in files if not name.startswith((in_extension, in_page))),
                                 ["drivesign/README.txt", "drivesign/drivesign-host.exe", "drivesign/drivesign.exe"])
                self.assertEqual(zip_folder_files(archive, in_extension), folder_files(extension)[0])
                self.assertEqual(zip_folder_files(archive, in_page), page_library()[0])
                readme = archive.read("drivesign/README.txt").decode("ascii")
                self.assertIn("drivesign install\r\n", readme)
                self.assertIn("drivesign install --system\r\n", readme)
                self.assertNotIn("\n", readme.replace("\r\n", ""), "Windows line ends only")
                for program in PROGRAMS if same_programs else []:
                    with open(os.path.join(ARGS.build, program), "rb") as built:
                        self.assertEqual(archive.read("drivesign/" + program), built.read(), program)

    def test_signing_with_a_pkcs12_file_signs_the_programs_and_the_packages(self):
        key, certificate = os.path.join(self.work, "signer.key"), os.path.join(self.work, "signer.pem")
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", certificate, "-days", "2",
                "-subj", "/CN=drivesign throwaway code signer", "-addext", "extendedKeyUsage=codeSigning")
        password_file = os.path.join(self.work, "p12-password")
        with open(password_file, "w", encoding="utf-8") as file:
            file.write("throwaway p12 password\n")
        p12 = os.path.join(self.work, "signer.p12")
        openssl("pkcs12", "-export", "-inkey", key, "-in", certificate, "-out", p12, "-passout",
                "file:" + password_file)
        signed = os.path.join(self.work, "signed")
        package(signed, "--sign", p12, "--sign-password-file", password_file)
        machine_msi, user_msi, zip_path = packages(signed, ARGS.version)
        with zipfile.ZipFile(zip_path) as archive:
            archive.extractall(signed)

        def verifies(path):
            run = subprocess.run(["osslsigncode", "verify", "-CAfile", certificate, "-in", path],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
            return run.returncode == 0 and b"drivesign throwaway code signer" in run.stdout, run.stdout

        for path in [machine_msi, user_msi] + [os.path.join(signed, "drivesign", program) for program in PROGRAMS]:
            with self.subTest(path=os.path.basename(path)):
                ok, output = verifies(path)
                self.assertTrue(ok, output.decode("utf-8", "replace"))
        self.assertFalse(verifies(self.lower_machine_msi)[0], "the packages are signed only when asked")

        # The programs inside the package are the signed ones.
        self.msiexec("/i", user_msi)
        for program in PROGRAMS:
            ok, output = verifies(self.unix_path(f"{self.user_folder}\\{program}"))
            self.assertTrue(ok, output.decode("utf-8", "replace"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--package-script", required=True)
    parser.add_argument("--extension", required=True)
    parser.add_argument("--page", required=True)
    ARGS, rest = parser.parse_known_args()
    require_wine()
    for tool in ("wixl", "msiinfo", "osslsigncode", "openssl"):
        if shutil.which(tool) is None:
            skip_or_fail(f"{tool} is not installed")
    for path in packages(ARGS.build, ARGS.version):
        if not os.path.exists(path):
            skip_or_fail(f"{path} has not been built (scripts/build-windows.sh)")
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
