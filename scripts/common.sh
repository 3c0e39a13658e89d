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

# What building and running the tests needs.
BUILD_PACKAGES=(build-essential cmake pkg-config libssl-dev libjson-c-dev libgtest-dev libgmock-dev
                libbenchmark-dev openssl gnutls-bin tzdata util-linux)

# Configures and builds into the folder $1 with the extra CMake arguments that follow.
build_into() {
  local folder=$1
  shift
  cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$folder" -j"$(nproc)"
}

# What the sanitizer, valgrind and fuzzing stages of test.sh need (clang's
# libFuzzer and sanitizer runtimes, llvm-symbolizer for readable reports).
HARDENING_PACKAGES=(clang-14 libclang-rt-14-dev llvm-14 valgrind)

# What cross-building the Windows host and running its tests under Wine
# need; dpkg-dev unpacks the Debian sources of the mingw dependencies.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev googletest perl make python3)
