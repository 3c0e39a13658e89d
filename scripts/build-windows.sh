#!/usr/bin/env bash
# Cross-builds the Windows host and tool, build-windows/drivesign-host.exe
# and build-windows/drivesign.exe, and the Windows test programs with
# Debian's mingw-w64, then packages the programs (scripts/package-windows.sh:
# the MSI packages and the zip in build-windows/).
#
#   build-windows.sh [--sign P12 [--sign-password-file FILE]]
#       signs the programs and the packages with the PKCS#12 file P12
#
# Debian ships no mingw build of OpenSSL, json-c, GoogleTest or zxcvbn, so
# they are built from Debian's own sources into cache folders outside the
# clone, named after the source versions, the compiler and the build
# options. A later run with the same inputs reuses them; any change builds a
# new one. zxcvbn has a folder of its own, so that it is built without
# building OpenSSL again.
set -euo pipefail
# The packaging options name files from the folder the script is run in.
CALLER_DIR=$PWD
cd "$(dirname "$0")/.."
source scripts/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"

TOOLCHAIN=$PWD/cmake/mingw-w64-x86_64.cmake
TRIPLE=x86_64-w64-mingw32
JOBS=${JOBS:-2}

# The OpenSSL configuration and module folders are compiled in. On Windows a
# Unix path such as /usr/local/ssl means C:\usr\local\ssl, a folder any user
# may create and fill with an openssl.cnf that loads a DLL; a folder under
# the system directory can only be created by an administrator.
OPENSSL_WINDOWS_DIR="C:/Windows/System32/drivesign-openssl"
# A relative --openssldir is taken below the prefix, so the configuration,
# module and engine folders all sit under it.
OPENSSL_OPTIONS="mingw64 no-shared no-module no-tests --libdir=lib"
OPENSSL_OPTIONS+=" --prefix=$OPENSSL_WINDOWS_DIR --openssldir=ssl"
CMAKE_DEP_OPTIONS="-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF"
JSONC_OPTIONS="$CMAKE_DEP_OPTIONS -DDISABLE_WERROR=ON"
GTEST_OPTIONS="$CMAKE_DEP_OPTIONS -Dgtest_disable_pthreads=OFF"

# apt-get source needs deb-src entries: copy the URIs and suites of the
# Debian deb entries once.
ensure_deb_src() {
  grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/ && return 0
  local as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  {
    for file in /etc/apt/sources.list.d/*.sources; do
      [ -e "$file" ] || continue
      awk 'BEGIN { RS = ""; ORS = "\n\n" }
           /(^|\n)Types:[^\n]*deb([ \n]|$)/ && /debian/ {
             gsub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$file"
    done
  } | "${as_root[@]}" tee /etc/apt/sources.list.d/drivesign-deb-src.sources >/dev/null
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' /etc/apt/sources.list |
      "${as_root[@]}" tee /etc/apt/sources.list.d/drivesign-deb-src.list >/dev/null
  fi
  "${as_root[@]}" apt-get update -qq
}

# The version of a Debian source package in the pinned suite, from the name
# of its .dsc file.
source_version() {
  apt-get source --print-uris "$1/bookworm" 2>/dev/null |
    sed -n "s/^'[^']*' $1_\(.*\)\.dsc .*/\1/p" | head -n 1
}

ensure_deb_src
OPENSSL_VERSION=$(source_version openssl)
JSONC_VERSION=$(source_version json-c)
GTEST_VERSION=$(dpkg-query -W -f='${Version}' googletest)
COMPILER_VERSION=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
for name in OPENSSL_VERSION JSONC_VERSION GTEST_VERSION COMPILER_VERSION; do
  [ -n "${!name}" ] || { echo "build-windows: cannot tell $name" >&2; exit 1; }
done
OPTIONS_DIGEST=$(printf '%s\n' "$OPENSSL_OPTIONS" "$JSONC_OPTIONS" "$GTEST_OPTIONS" "$(cat "$TOOLCHAIN")" |
                 sha256sum | cut -c1-12)
KEY="openssl-${OPENSSL_VERSION}_json-c-${JSONC_VERSION}_gtest-${GTEST_VERSION}_gcc-${COMPILER_VERSION}_${OPTIONS_DIGEST}"
KEY=${KEY//[^A-Za-z0-9._-]/_}
CACHE_ROOT=${XDG_CACHE_HOME:-$HOME/.cache}/drivesign-mingw
DEPS=$CACHE_ROOT/$KEY

# zxcvbn, the password strength estimator of the tool, from the zxcvbn-c
# sources that Debian's haskell-zxcvbn-c package carries: its word lists are
# turned into C by its own generator, run on this machine, and the library
# is compiled for Windows.
ZXCVBN_SOURCE=haskell-zxcvbn-c
ZXCVBN_VERSION=$(source_version $ZXCVBN_SOURCE)
[ -n "$ZXCVBN_VERSION" ] || { echo "build-windows: cannot tell ZXCVBN_VERSION" >&2; exit 1; }
ZXCVBN_CFLAGS="-O2"
ZXCVBN_DIGEST=$(printf '%s\n' "$ZXCVBN_CFLAGS" "$(cat "$TOOLCHAIN")" | sha256sum | cut -c1-12)
ZXCVBN_KEY="zxcvbn-${ZXCVBN_VERSION}_gcc-${COMPILER_VERSION}_${ZXCVBN_DIGEST}"
ZXCVBN=$CACHE_ROOT/${ZXCVBN_KEY//[^A-Za-z0-9._-]/_}

# Runs a build step with its output in the log of the dependency build, and
# shows the end of that log when the step fails.
logged() {
  if ! "$@" >>"$LOG" 2>&1; then
    tail -n 40 "$LOG" >&2
    echo "build-windows: failed: $*" >&2
    return 1
  fi
}

build_openssl() {
  local work=$1 prefix=$2
  (cd "$work" && logged apt-get source "openssl/bookworm")
  local source
  source=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'openssl-*')
  # The prefix is the Windows folder above, compiled in; DESTDIR puts the
  # installed files in the cache instead.
  # shellcheck disable=SC2086
  (cd "$source" &&
     logged ./Configure $OPENSSL_OPTIONS --cross-compile-prefix=$TRIPLE- &&
     logged make -j"$JOBS" build_libs &&
     logged make install_dev DESTDIR="$work/openssl-install")
  cp -a "$work/openssl-install$OPENSSL_WINDOWS_DIR/." "$prefix/"
}

build_with_cmake() {
  local source=$1 build=$2 prefix=$3
  shift 3
  logged cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
         -DCMAKE_INSTALL_PREFIX="$prefix" -DDRIVESIGN_WINDOWS_DEPS="$prefix" "$@"
  logged cmake --build "$build" -j"$JOBS"
  logged cmake --install "$build"
}

build_dependencies() {
  local work
  work=$(mktemp -d "$CACHE_ROOT/.build-XXXXXX")
  # shellcheck disable=SC2064
  trap "rm -rf '$work'" EXIT
  local prefix=$work/prefix
  mkdir -p "$prefix"
  LOG=$work/build.log
  echo "build-windows: building the mingw dependencies into $DEPS"
  local start=$SECONDS
  build_openssl "$work" "$prefix"
  echo "build-windows: OpenSSL $OPENSSL_VERSION built in $((SECONDS - start)) s"
  (cd "$work" && logged apt-get source "json-c/bookworm")
  # shellcheck disable=SC2086
  build_with_cmake "$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'json-c-*')" \
                   "$work/json-c-build" "$prefix" $JSONC_OPTIONS
  # shellcheck disable=SC2086
  build_with_cmake /usr/src/googletest "$work/googletest-build" "$prefix" $GTEST_OPTIONS
  echo "build-windows: dependencies built in $((SECONDS - start)) s"
  # Only a complete build is moved into place.
  mv "$prefix" "$DEPS"
}

build_zxcvbn() {
  local work
  work=$(mktemp -d "$CACHE_ROOT/.build-XXXXXX")
  # shellcheck disable=SC2064
  trap "rm -rf '$work'" EXIT
  LOG=$work/build.log
  echo "build-windows: building zxcvbn into $ZXCVBN"
  (cd "$work" && logged apt-get source "$ZXCVBN_SOURCE/bookworm")
  local source
  source=$(find "$work" -mindepth 2 -maxdepth 2 -name zxcvbn.c -printf '%h\n' | head -n 1)
  local prefix=$work/prefix
  mkdir -p "$prefix/include" "$prefix/lib"
  # shellcheck disable=SC2086
  # zxcvbn.c includes Visual Studio's precompiled header on Windows; mingw has
  # none, so an empty one stands in.
  (cd "$source" &&
     : >stdafx.h &&
     logged make dict-src.h &&
     logged "$TRIPLE-gcc-posix" $ZXCVBN_CFLAGS -c -o zxcvbn.o zxcvbn.c &&
     logged "$TRIPLE-ar" rcs "$prefix/lib/libzxcvbn.a" zxcvbn.o &&
     cp zxcvbn.h "$prefix/include/")
  # Only a complete build is moved into place.
  mv "$prefix" "$ZXCVBN"
}

mkdir -p "$CACHE_ROOT"
exec {lock}>"$CACHE_ROOT/.lock"
flock "$lock"
if [ -d "$DEPS" ]; then
  echo "build-windows: reusing the mingw dependencies in $DEPS"
else
  (build_dependencies)
fi
if [ -d "$ZXCVBN" ]; then
  echo "build-windows: reusing zxcvbn in $ZXCVBN"
else
  (build_zxcvbn)
fi
flock -u "$lock"

# The host, the tool and the Windows test programs. The Wine suites also
# use the Linux build in build/ (its tool writes the key drives). A build
# folder configured with other dependencies is configured afresh: CMake
# would keep the library paths it found there.
configured=$(sed -n 's/^DRIVESIGN_WINDOWS_\(DEPS\|ZXCVBN\):[A-Z]*=//p' build-windows/CMakeCache.txt 2>/dev/null |
             tr '\n' ' ' || true)
fresh=()
[ -z "$configured" ] || [ "$configured" = "$DEPS $ZXCVBN " ] || fresh=(--fresh)
cmake "${fresh[@]}" --preset windows -DDRIVESIGN_WINDOWS_DEPS="$DEPS" -DDRIVESIGN_WINDOWS_ZXCVBN="$ZXCVBN" >/dev/null
cmake --build --preset windows -j"$JOBS"

PACKAGE_SCRIPT=$PWD/scripts/package-windows.sh
(cd "$CALLER_DIR" && "$PACKAGE_SCRIPT" "$@")
