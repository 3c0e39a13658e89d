"""A Wine prefix of its own for one Windows test suite.

The prefix lives in a temporary folder, is booted once, can be given drives
backed by local folders (removable ones as Wine's "floppy" type, which
GetDriveType reports as DRIVE_REMOVABLE), and is torn down with
`wineserver -k`, so that no Wine process outlives the suite.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

# What ctest takes as a skipped test.
SKIP_STATUS = 77


def skip_or_fail(reason):
    """Ends a suite that cannot run: skipped, or failed when CI is set."""
    if os.environ.get("CI"):
        print(f"cannot run under CI: {reason}", file=sys.stderr)
        sys.exit(1)
    print(f"skipped: {reason}", file=sys.stderr)
    sys.exit(SKIP_STATUS)


def require_wine():
    for program in ("wine", "wineboot", "wineserver"):
        if shutil.which(program) is None:
            skip_or_fail(f"{program} is not installed")


class WinePrefix:
    def __init__(self):
        require_wine()
        self.folder = tempfile.mkdtemp(prefix="drivesign-wine-")
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": self.folder,
            "WINEDEBUG": "-all",
            # No Mono or Gecko installer dialogs during the boot.
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "DISPLAY": "",
        })
        try:
            self._quiet(["wineboot", "-i"])
            self._restart_server()
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        shutil.rmtree(self.folder, ignore_errors=True)

    def _quiet(self, command):
        subprocess.run(command, env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)

    def unix_folder(self, windows_folder):
        """The Unix folder behind a folder on C:, created when missing. Wine
        matches names without regard to case, so existing folders are found
        that way too."""
        unix = os.path.join(self.folder, "drive_c")
        for part in re.split(r"[/\\]", windows_folder)[1:]:
            if not part:
                continue
            existing = [entry for entry in os.listdir(unix) if entry.lower() == part.lower()]
            unix = os.path.join(unix, existing[0] if existing else part)
            os.makedirs(unix, exist_ok=True)
        return unix

    def add_drives(self, drives):
        """Maps letters to folders: drives is a list of (letter, folder,
        removable). Wine sees new letters only after a restart of its
        server, so it is stopped once after all are added."""
        for letter, folder, removable in drives:
            link = os.path.join(self.folder, "dosdevices", letter.lower() + ":")
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(os.path.abspath(folder), link)
            if removable:
                self._quiet(["wine", "reg", "add", r"HKLM\Software\Wine\Drives", "/v",
                             letter.lower() + ":", "/d", "floppy", "/f"])
        self._restart_server()

    def _restart_server(self):
        """Restarts the Wine server, kept running until close, with Wine's
        background services. They are started here, by a program whose
        output goes nowhere: started by a test's program run, they would
        hold its output pipes open until they end."""
        self._quiet(["wineserver", "-k"])
        self._quiet(["wineserver", "-w"])
        self._quiet(["wineserver", "-p"])
        self._quiet(["wine", "cmd", "/c", "exit"])

    def run(self, command, input_bytes=b"", extra_env=None, timeout=120):
        """Runs command (a Windows program through wine, or any program that
        starts one) with the prefix's environment."""
        env = dict(self.env)
        env.update(extra_env or {})
        return subprocess.run(command, input=input_bytes, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout, check=False)
