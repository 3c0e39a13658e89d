#!/usr/bin/env bash
# The habits that keep the code readable, checked over the whole tree:
#   run.sh format   every tracked C and C++ file as clang-format writes it
#   run.sh tidy     clang-tidy's chosen checks (.clang-tidy) clean on src/
#                   and tools/, with the compile commands of build folder $2
#                   (the Linux files: the Windows ones are not in them)
#   run.sh eslint   ESLint (eslint.config.mjs) clean on the extension, the
#                   demo, the examples and the scripts and tests in JavaScript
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
  tidy)
    build=${2:?the build folder with compile_commands.json}
    git ls-files -- 'src/*.cpp' 'tools/*.cpp' | sed "s|^|$PWD/|" | xargs run-clang-tidy-14 -quiet -p "$build" >"$build/clang-tidy.log" 2>&1 ||
      { grep -E '(error|warning): ' "$build/clang-tidy.log" | sort -u; exit 1; }
    ;;
  eslint)
    node_modules/.bin/eslint --max-warnings 0 .
    ;;
  *)
    echo "usage: run.sh format | tidy BUILD_DIR | eslint" >&2
    exit 2
    ;;
esac
