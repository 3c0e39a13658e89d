#!/usr/bin/env bash
# The habits that keep the code readable, checked over the whole tree:
#   run.sh format   every tracked C and C++ file as clang-format writes it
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
  eslint)
    node_modules/.bin/eslint --max-warnings 0 .
    ;;
  *)
    echo "usage: run.sh format | eslint" >&2
    exit 2
    ;;
esac
