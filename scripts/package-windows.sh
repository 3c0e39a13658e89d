#!/usr/bin/env bash
# Packages the Windows programs of build-windows/ (scripts/build-windows.sh
# builds them) and the unpacked browser extension: two MSI packages made
# with wixl and a zip.
#
#   drivesign-VERSION-x64.msi           for every user: C:\Program Files\drivesign
#                                       and the browsers' keys under HKEY_LOCAL_MACHINE
#   drivesign-VERSION-x64-per-user.msi  for the user who installs it, without
#                                       administrator rights: %LOCALAPPDATA%\Programs\drivesign
#                                       and the keys under HKEY_CURRENT_USER
#   drivesign-VERSION-x64.zip           the two programs, the extension, the page library
#                                       and README.txt, for those who cannot run an installer
#
# The packages put the unpacked browser extension, every file and folder of
# extension/webextension, in the folder "extension" beside the programs, and
# the page library, as its npm package holds it (cmake/page_library.cmake),
# in the folder "page".
# What wixl cannot write (the dialogs, PATH, same-version upgrades) is added
# to each with msibuild from packaging/windows/package_tables.sql.
#
# Options:
#   --sign P12                   signs both programs and both packages with the
#                                certificate and key of the PKCS#12 file P12
#   --sign-password-file FILE    the PKCS#12 file's password, in the first line of FILE
#   --version VERSION            the packages' version (default: the project's);
#                                the programs keep their own
#   --output DIR                 where the packages go (default: build-windows)
#   --extension DIR              the unpacked extension to package (default:
#                                extension/webextension)
set -euo pipefail

OUTPUT=
VERSION=
P12=
P12_PASSWORD_FILE=
EXTENSION=

fail() {
  echo "package-windows: $*" >&2
  exit 1
}

while [ $# -gt 0 ]; do
  case $1 in
    --sign) P12=${2:?--sign needs a PKCS#12 file}; shift 2 ;;
    --sign-password-file) P12_PASSWORD_FILE=${2:?--sign-password-file needs a file}; shift 2 ;;
    --version) VERSION=${2:?--version needs a version}; shift 2 ;;
    --output) OUTPUT=${2:?--output needs a folder}; shift 2 ;;
    --extension) EXTENSION=${2:?--extension needs a folder}; shift 2 ;;
    *) fail "unknown option $1 (see the head of $0)" ;;
  esac
done
[ -z "$P12_PASSWORD_FILE" ] || [ -n "$P12" ] || fail "--sign-password-file goes with --sign"
# The files named on the command line are taken from the folder it was given in.
for name in P12 P12_PASSWORD_FILE OUTPUT EXTENSION; do
  [ -z "${!name}" ] || printf -v "$name" '%s' "$(realpath -m "${!name}")"
done

cd "$(dirname "$0")/.."
BUILD=$PWD/build-windows
OUTPUT=${OUTPUT:-$BUILD}
EXTENSION=${EXTENSION:-$PWD/extension/webextension}
[ -n "$VERSION" ] || VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)
[ -n "$VERSION" ] || fail "cannot tell the version: build with scripts/build-windows.sh first"
for needed in "$BUILD/drivesign-host.exe" "$BUILD/drivesign.exe" "$BUILD/manifests/manifests.wxi"; do
  [ -e "$needed" ] || fail "$needed is missing: build with scripts/build-windows.sh first"
done
[ -f "$EXTENSION/manifest.json" ] || fail "$EXTENSION is not an unpacked extension (it has no manifest.json)"
command -v wixl >/dev/null || fail "wixl is missing (Debian package wixl)"
command -v msibuild >/dev/null || fail "msibuild is missing (Debian package msitools)"
[ -z "$P12" ] || command -v osslsigncode >/dev/null || fail "osslsigncode is missing (Debian package osslsigncode)"
[ -z "$P12" ] || [ -r "$P12" ] || fail "cannot read $P12"

# Signs the file $1 in place with the PKCS#12 file, when one is given.
sign() {
  [ -n "$P12" ] || return 0
  local password=()
  [ -z "$P12_PASSWORD_FILE" ] || password=(-readpass "$P12_PASSWORD_FILE")
  osslsigncode sign -pkcs12 "$P12" "${password[@]}" -h sha256 -n drivesign \
    -in "$1" -out "$1.signed" >/dev/null || fail "cannot sign $1"
  mv "$1.signed" "$1"
}

mkdir -p "$OUTPUT"
STAGE=$(mktemp -d "$OUTPUT/.package-XXXXXX")
trap 'rm -rf "$STAGE"' EXIT
# wixl takes the files from the folder of the package source, so all of
# them are put in one folder: the zip's files are listed by name.
FILES=$STAGE/drivesign
mkdir "$FILES"
for program in drivesign-host.exe drivesign.exe; do
  cp "$BUILD/$program" "$FILES/"
  sign "$FILES/$program"
done
cp packaging/windows/drivesign.wxs packaging/windows/drivesign.ico "$BUILD"/manifests/* "$FILES/"
mkdir "$FILES/extension"
cp -R "$EXTENSION/." "$FILES/extension/"
cmake -D DESTINATION="$FILES/page" -P cmake/page_library.cmake
# Writes $1.wxi, which installs the folder $1 beside the programs as the component group $2.
folder_wxi() {
  cmake -D FOLDER="$FILES/$1" -D NAME="$1" -D GROUP="$2" -D OUTPUT="$FILES/$1.wxi" -P packaging/windows/folder_wxi.cmake
}
folder_wxi extension Extension
folder_wxi page PageLibrary

# Runs the statements of package_tables.sql on the package $1 of scope $2.
add_tables() {
  local msi=$1 scope=$2 path_name='=-PATH' upgrade_code statements=() queries=()
  [ "$scope" != perMachine ] || path_name='=-*PATH'
  upgrade_code=$(msiinfo export "$msi" Property | awk -F '\t' '$1 == "UpgradeCode" { sub(/\r$/, "", $2); print toupper($2) }')
  [ -n "$upgrade_code" ] || fail "$msi has no UpgradeCode"
  mapfile -d '' statements < <(
    sed -e "s/@PATH_NAME@/$path_name/g" -e "s/@UPGRADE_CODE@/$upgrade_code/g" -e "s/@VERSION@/$VERSION/g" \
        packaging/windows/package_tables.sql |
      awk '/^--/ || /^$/ { next } { sub(/^ +/, ""); statement = statement (statement == "" ? "" : " ") $0 }
           /;$/ { sub(/;$/, "", statement); printf "%s%c", statement, 0; statement = "" }')
  for statement in "${statements[@]}"; do queries+=(-q "$statement"); done
  msibuild "$msi" "${queries[@]}" || fail "cannot add the tables of package_tables.sql to $msi"
}

# The two scopes from one source.
build_msi() {
  local scope=$1 output=$2
  wixl -a x64 -D Version="$VERSION" -D Scope="$scope" -o "$STAGE/package.msi" "$FILES/drivesign.wxs"
  add_tables "$STAGE/package.msi" "$scope"
  sign "$STAGE/package.msi"
  mv "$STAGE/package.msi" "$output"
  echo "package-windows: $output"
}
build_msi perMachine "$OUTPUT/drivesign-$VERSION-x64.msi"
build_msi perUser "$OUTPUT/drivesign-$VERSION-x64-per-user.msi"

# Notepad and the console want Windows line ends.
sed 's/$/\r/' packaging/windows/README.txt >"$FILES/README.txt"
zip=$OUTPUT/drivesign-$VERSION-x64.zip
rm -f "$zip"
(cd "$STAGE" && cmake -E tar cf "$zip" --format=zip \
  drivesign/drivesign-host.exe drivesign/drivesign.exe drivesign/extension drivesign/page drivesign/README.txt)
echo "package-windows: $zip"
