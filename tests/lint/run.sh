#!/usr/bin/env bash
# The habits that keep the code readable, checked over the whole tree:
#   run.sh format   every tracked C and C++ file as clang-format writes it
#   run.sh eslint   ESLint (eslint.config.mjs) clean on the extension, the
#                   demo, the examples and the scripts and tests in JavaScript
#   run.sh tidy BUILD
#                   clang-tidy (.clang-tidy) clean on every file of src/ and
#                   tools/ that the Linux build in BUILD compiles, with the
#                   compile commands it wrote (the test preset writes them);
#                   two files at a time, or TIDY_JOBS
# Each prints what it finds and fails when it finds anything.
set -euo pipefail
cd "$(dirname "$0")/../.."

c_sources() {
  git ls-files -z -- '*.c' '*.cpp' '*.h'
}

case ${1:-} in
  format)
    c_sources | xargs -0 clang-format-14 --dry-run --Werror
    ;;
  eslint)
    node_modules/.bin/eslint --max-warnings 0 .
    ;;
  tidy)
    build=${2:?usage: run.sh tidy BUILD}
    if [ ! -f "$build/compile_commands.json" ]; then
      echo "$build/compile_commands.json is missing: configure $build with CMAKE_EXPORT_COMPILE_COMMANDS (the test preset)" >&2
      exit 1
    fi
    run-clang-tidy-14 -quiet -p "$build" -j "${TIDY_JOBS:-2}" "^$PWD/(src|tools)/"
    ;;
  *)
    echo "usage: run.sh format | eslint | tidy BUILD" >&2
    exit 2
    ;;
esac
