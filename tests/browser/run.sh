#!/usr/bin/env bash
# The real-browser suites: the drivesign extension and page library in headless
# Chromium and Firefox ESR, each browser inside a private mount namespace with
# a simulated key drive (tests/with_simulated_drive from the build), the host
# registered with drivesign install in a temporary HOME.
#
#   tests/browser/run.sh [chromium] [firefox]     (both when none is named)
#
# Environment:
#   DRIVESIGN_BUILD=DIR                      the build folder (default: build)
#   DRIVESIGN_BROWSER_REGISTRATION=system    skip drivesign install: use the system-wide
#                                            manifests already installed and the host they
#                                            name (e.g. from the Debian package)
#   DRIVESIGN_EXTENSION=DIR                  the unpacked extension to load (default:
#                                            extension/webextension)
#   DRIVESIGN_BROWSER_SCREENSHOTS=DIR        where the pictures of the extension's window
#                                            go, BROWSER-STEP.png (default:
#                                            BUILD/browser-screenshots)
#   DRIVESIGN_BROWSER_CASES=sign,status      run only these cases (version, status,
#                                            certificate, sign, wrong_password, cancel,
#                                            too_large, shown_as_signed, unsignable_text,
#                                            sign_after_text_end, sign_after_focus_delay,
#                                            no_click, page_gone, sandboxed, bad_request,
#                                            not_registered, ten_signatures, plain_names,
#                                            demo_cleared, keyboard, keyboard_long_text,
#                                            buttons_in_view, colours, forced_colours,
#                                            long_password, absent_extension, german,
#                                            site_names, stored_order, early_keys,
#                                            drawn_nothing, inactive_input, host_limits,
#                                            strict_csp)
#   CI                                       when set, a suite that cannot run fails
#                                            instead of being skipped
# Needs root (mount namespaces), node_modules from npm ci, the packages chromium,
# chromium-l10n, firefox-esr and firefox-esr-l10n-de (the German case). A browser
# that cannot start fails the suite with its own output.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${DRIVESIGN_BUILD:-build}
export DRIVESIGN_BROWSER_SCREENSHOTS=${DRIVESIGN_BROWSER_SCREENSHOTS:-$build/browser-screenshots}
helper="$build/tests/with_simulated_drive"
browsers=("$@")
[ ${#browsers[@]} -gt 0 ] || browsers=(chromium firefox)

for needed in "$helper" "$build/drivesign" node_modules/playwright-core; do
  if [ ! -e "$needed" ]; then
    echo "tests/browser: $needed is missing (build with cmake, then npm ci)" >&2
    exit 1
  fi
done

status=0
for browser in "${browsers[@]}"; do
  echo "== $browser"
  started=$SECONDS
  set +e
  "$helper" DSBROWSER0001 node --experimental-websocket tests/browser/suite.mjs "$browser"
  result=$?
  set -e
  if [ $result -eq 77 ]; then
    # The drive cannot be simulated here (not root, no namespaces).
    if [ -n "${CI:-}" ]; then
      echo "tests/browser: $browser suite cannot run and CI is set: failing" >&2
      result=1
    else
      echo "tests/browser: $browser suite SKIPPED" >&2
      result=0
    fi
  fi
  echo "== $browser: $([ $result -eq 0 ] && echo passed || echo FAILED) in $((SECONDS - started)) s"
  [ $result -eq 0 ] || status=1
done
exit $status
