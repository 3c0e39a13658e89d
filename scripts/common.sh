# Shared by run.sh and test.sh: installing what is missing and building.

# Installs the Debian packages that are not installed yet (apt-get update
# first), through sudo when not root. Does nothing when all are present.
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What building the two programs needs.
BUILD_PACKAGES=(build-essential cmake pkg-config libssl-dev libjson-c-dev libzxcvbn-dev)

# What building and running the tests and benchmarks needs besides (the
# openssl command also makes the tests' fixture keys at configure time;
# python3-m2crypto runs the Python example of verifying on a server).
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev openssl gnutls-bin tzdata util-linux ntfs-3g python3-m2crypto)

# Builds with every core unless told otherwise (cmake --build and --workflow).
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# Configures and builds the preset $1 of CMakePresets.json into its folder:
# the targets that follow, or else the preset's own.
build_preset() {
  local preset=$1
  shift
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" "${targets[@]}"
}

# What the FAT32 suite in a user-mode-linux kernel needs (tests/uml): the
# kernel and its modules, modprobe, mkfs.fat and fsck.fat, python3 for the
# image, xxd and openssl for the signature.
UML_PACKAGES=(user-mode-linux kmod dosfstools python3 xxd openssl)

# What the sanitizer, valgrind and fuzzing stages of test.sh need (clang's
# libFuzzer and sanitizer runtimes, llvm-symbolizer for readable reports).
HARDENING_PACKAGES=(clang-14 libclang-rt-14-dev llvm-14 valgrind)

# What the lint stages of the test workflow need: the formatter and clang-tidy.
LINT_PACKAGES=(clang-format-14 clang-tidy-14)

# What bench/run.sh needs besides the build: hyperfine for the timings,
# GNU time for the peak resident memory, python3 for the table.
BENCH_PACKAGES=(hyperfine time python3 valgrind)

# What the extension's tests need: the browsers, their German language packs
# (the case that runs the browsers in German), Node, and ca-certificates for
# npm's registry.
BROWSER_PACKAGES=(chromium chromium-l10n firefox-esr firefox-esr-l10n-de nodejs ca-certificates)

# Installs the pinned npm packages (package-lock.json) when they are missing.
# The browser tests need Node 20 or later.
ensure_node_modules() {
  local major
  major=$(node -p 'process.versions.node.split(".")[0]')
  if [ "$major" -lt 20 ]; then
    echo "The browser tests need Node 20 or later; this is Node $(node --version)." >&2
    return 1
  fi
  # Node from other sources brings its own npm; Debian's comes apart.
  command -v npm >/dev/null || ensure_packages npm
  if [ ! -d node_modules/playwright-core ] || [ ! -d node_modules/web-ext ]; then
    npm ci --no-audit --no-fund
  fi
}

# What the package stage of test.sh needs besides BUILD_PACKAGES: building
# the Debian package, linting it, and the git that picks the files to build from.
PACKAGE_PACKAGES=(debhelper dpkg-dev lintian git)

# What cross-building the Windows host and running its tests under Wine
# need; dpkg-dev unpacks the Debian sources of the mingw dependencies, wixl
# makes the MSI packages, osslsigncode signs them and the programs; the
# tests check the signatures with osslsigncode and read the packages'
# tables with msitools.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev googletest perl make python3 wixl osslsigncode
                  msitools)
