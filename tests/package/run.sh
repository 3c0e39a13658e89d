#!/usr/bin/env bash
# The Debian package end to end: built with dpkg-buildpackage from a clean
# copy of this tree, its contents checked with dpkg-deb, linted, installed
# with dpkg -i, used (drivesign doctor, the page library installed into a
# project with npm, and a signature made in a real browser by the installed
# host through the system-wide registration), removed and purged, and
# nothing it installed may be left. Installing needs root, and a drivesign
# package installed before is never touched.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/common.sh

# Skips with the reason, or fails when CI is set: a stage that cannot run
# must not pass silently there.
cannot_run() {
  if [ -n "${CI:-}" ]; then
    echo "package stage: cannot run: $1" >&2
    exit 1
  fi
  echo "package stage: skipped: $1"
  exit 0
}

fail() {
  echo "package stage: $1" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || cannot_run "installing the package needs root"
if dpkg-query -W -f='${Status}' drivesign 2>/dev/null | grep -qv "not-installed"; then
  cannot_run "a drivesign package is installed on this machine already; it is left alone"
fi
ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

work=$(mktemp -d)
installed=no
old_folders=()
cleanup() {
  [ "$installed" = no ] || dpkg --purge drivesign >/dev/null 2>&1 || echo "package stage: purging drivesign failed" >&2
  # An empty folder that no package owns (such as /etc/opt) goes with the
  # package's own; it is put back as it was found.
  local folder
  for folder in "${old_folders[@]}"; do [ -d "$folder" ] || mkdir -m 755 "$folder"; done
  rm -rf "$work"
}
trap cleanup EXIT

echo "== Building the package"
# Tracked files and new ones that git does not ignore: no build folders, and
# dpkg-buildpackage writes the package beside this copy, in $work.
mkdir "$work/drivesign"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' path; do if [ -e "$path" ]; then printf '%s\0' "$path"; fi; done |
  tar --null -T - -cf - | tar -xf - -C "$work/drivesign"
# The suites have run on these sources already.
if ! (cd "$work/drivesign" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b -j2) >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  fail "dpkg-buildpackage failed"
fi
version=$(dpkg-parsechangelog -l debian/changelog -SVersion)
deb="$work/drivesign_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "dpkg-buildpackage did not write $deb"

echo "== Its contents"
dpkg-deb -x "$deb" "$work/contents"
actual=$(find "$work/contents" \( -type l -printf '/%P -> %l\n' \) -o \( ! -type d -printf '/%P\n' \) | sort)
manifest=org.drivesign.host.json
chromium_manifest=/usr/share/drivesign/native-messaging-hosts/$manifest
expected=$(
  {
    printf '%s\n' /usr/bin/drivesign /usr/bin/drivesign-host "$chromium_manifest" \
      "/usr/lib/mozilla/native-messaging-hosts/$manifest" \
      /usr/share/doc/drivesign/README.md.gz /usr/share/doc/drivesign/changelog.gz /usr/share/doc/drivesign/copyright \
      /usr/share/lintian/overrides/drivesign /usr/share/man/man1/drivesign.1.gz /usr/share/man/man1/drivesign-host.1.gz
    for folder in /etc/chromium /etc/opt/chrome /etc/opt/edge; do
      echo "$folder/native-messaging-hosts/$manifest -> $chromium_manifest"
    done
    # The extension, and the page library as its npm package holds it (the
    # Windows packages ship the same files).
    find "$work/drivesign/extension/webextension" -type f -printf '/usr/share/drivesign/extension/%P\n'
    printf '/usr/share/drivesign/page/%s\n' README.md drivesign.d.ts drivesign.js package.json
  } | sort
)
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") || true
  fail "the package does not hold exactly the files expected (< expected, > in the package)"
fi
depends=$(dpkg-deb -f "$deb" Depends)
for library in libssl3 libjson-c5; do
  [[ "$depends" == *"$library "* ]] || fail "Depends does not name $library: $depends"
done
echo "$actual"
echo "$(stat -c %s "$deb") bytes; installed size $(dpkg-deb -f "$deb" Installed-Size) KiB; Depends: $depends"

echo "== lintian"
# Errors and warnings fail; lintian's note that it runs as root is dropped.
lintian_report=$(lintian --fail-on error,warning --info "$work"/drivesign_"${version}"_*.changes 2>&1) || {
  echo "$lintian_report"
  fail "lintian reports errors or warnings"
}
grep -v "running with root privileges" <<<"$lintian_report" || echo "no tags"

# Which of the package's files and folders are new to this machine: exactly
# those must be gone again after the purge.
mapfile -t package_paths < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^$')
new_paths=()
for path in "${package_paths[@]}"; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    if [ -d "$path" ]; then old_folders+=("$path"); fi
  else
    new_paths+=("$path")
  fi
done

echo "== dpkg -i"
installed=yes
dpkg -i "$deb"
[ "$(/usr/bin/drivesign --version)" = "drivesign $version" ] ||
  fail "drivesign --version says '$(/usr/bin/drivesign --version)', the package is $version"

echo "== drivesign doctor (the system-wide registration only)"
mkdir "$work/home"
doctor=$(HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" /usr/bin/drivesign doctor) || {
  echo "$doctor"
  fail "drivesign doctor finds the installed package broken"
}
echo "$doctor"
for browser in "Chromium:/etc/chromium" "Google Chrome:/etc/opt/chrome" "Microsoft Edge:/etc/opt/edge" \
  "Firefox:/usr/lib/mozilla"; do
  line="ok: +${browser%%:*} \\(system-wide\\): ${browser#*:}/native-messaging-hosts/$manifest starts /usr/bin/drivesign-host"
  grep -qE "^$line" <<<"$doctor" || fail "drivesign doctor does not find ${browser%%:*} registered system-wide"
done

echo "== The installed page library is the npm package drivesign"
# As a web developer's project installs it from the package's folder.
project="$work/page-project"
mkdir "$project"
echo '{ "private": true }' >"$project/package.json"
(cd "$project" && npm install --offline --no-audit --no-fund /usr/share/drivesign/page >/dev/null) ||
  fail "npm install /usr/share/drivesign/page failed"
exports=$(cd "$project" && node --input-type=module -e \
  'const library = await import("drivesign"); console.log(typeof library.sign, library.ErrorCode.NoUserAction)') ||
  fail "the installed page library does not import by its name"
[ "$exports" = "function no_user_action" ] || fail "the installed page library exports $exports"
echo "imports as drivesign: $exports"

echo "== The packaged manifests are the ones drivesign install writes"
# Per user, with the extension's IDs that drivesign install has by default.
home="$work/user-home"
HOME="$home" XDG_CONFIG_HOME="$home/.config" /usr/bin/drivesign install --browser chromium --browser firefox >/dev/null
cmp "$home/.config/chromium/NativeMessagingHosts/$manifest" "$chromium_manifest" ||
  fail "the packaged Chromium manifest differs from the one drivesign install writes"
cmp "$home/.mozilla/native-messaging-hosts/$manifest" "/usr/lib/mozilla/native-messaging-hosts/$manifest" ||
  fail "the packaged Firefox manifest differs from the one drivesign install writes"
echo "identical"

echo "== A signature in a real browser through the installed host"
DRIVESIGN_BROWSER_REGISTRATION=system DRIVESIGN_BROWSER_CASES=sign tests/browser/run.sh

echo "== dpkg -r, then dpkg --purge"
# Nothing is a conffile, so removing alone takes every file away (dpkg then
# has nothing left to purge), and no browser is left with a manifest that
# names a host which is gone.
dpkg -r drivesign
[ "$(dpkg-query -W -f='${db:Status-Status}' drivesign 2>/dev/null)" != config-files ] ||
  fail "dpkg -r kept configuration files of drivesign"
left=$(for path in "${new_paths[@]}"; do [ ! -e "$path" ] && [ ! -L "$path" ] || echo "$path"; done)
[ -z "$left" ] || fail "left after dpkg -r: $left"
dpkg --purge drivesign
installed=no
dpkg-query -W -f='${Status}' drivesign 2>/dev/null | grep -qv "not-installed" && fail "dpkg still knows drivesign after the purge"
left=$(for path in "${new_paths[@]}"; do [ ! -e "$path" ] && [ ! -L "$path" ] || echo "$path"; done)
[ -z "$left" ] || fail "left after dpkg --purge: $left"
echo "package stage: passed (${#new_paths[@]} files and folders installed and removed)"
