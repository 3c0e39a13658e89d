#!/usr/bin/env python3
"""Runs one test program in a fresh Wine prefix and ends every Wine process
it started.

  wine_run.py PROGRAM.exe [ARGS...]
      runs the Windows program under Wine (ctest's emulator for the Windows
      test programs);
  wine_run.py --host HOST.exe -- PROGRAM [ARGS...]
      runs a Linux test program whose host runs become runs of the Windows
      host under Wine (through DRIVESIGN_TEST_HOST).

Exits with the program's status; 77 (skipped) when Wine or the program is
missing, unless CI is set.
"""

import os
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_prefix import WinePrefix, require_wine, skip_or_fail  # noqa: E402


def host_launcher(prefix, host):
    """A one-line program that starts the Windows host under Wine, so that
    a test program can run it like any other host binary."""
    path = os.path.join(prefix.folder, "drivesign-host-under-wine")
    with open(path, "w", encoding="utf-8") as launcher:
        launcher.write(f"#!/bin/sh\nexec wine '{os.path.abspath(host)}'\n")
    os.chmod(path, stat.S_IRWXU)
    return path


def main(arguments):
    host = None
    if arguments[:1] == ["--host"]:
        if len(arguments) < 4 or arguments[2] != "--":
            sys.exit(__doc__)
        host, command = arguments[1], arguments[3:]
        if not os.path.exists(host):
            skip_or_fail(f"{host} has not been built")
        if not os.path.exists(command[0]):
            skip_or_fail(f"{command[0]} has not been built (build the Linux tests first)")
    else:
        command = ["wine"] + arguments
        if not arguments:
            sys.exit(__doc__)

    require_wine()
    with WinePrefix() as prefix:
        extra_env = {"DRIVESIGN_TEST_HOST": host_launcher(prefix, host)} if host else {}
        run = prefix.run(command, extra_env=extra_env, timeout=1800)
    sys.stdout.buffer.write(run.stdout)
    sys.stderr.buffer.write(run.stderr)
    return run.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
