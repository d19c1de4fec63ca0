#!/usr/bin/env bash
# The browser test of `impexp serve`: installs its npm packages (puppeteer-core, which
# drives Debian's chromium and downloads no browser) into WORK_DIR when they are missing
# or out of date, then runs page_flow.mjs there.
#   run_page_flow.sh IMPEXP WORK_DIR
set -euo pipefail
impexp=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)

command -v node >/dev/null || { echo "page test: node is missing (scripts/setup.sh installs it)" >&2; exit 1; }
[ -x "${CHROMIUM:-/usr/bin/chromium}" ] || { echo "page test: chromium is missing (scripts/setup.sh installs it)" >&2; exit 1; }

packages="$work/packages"
mkdir -p "$packages"
if ! cmp -s "$here/package-lock.json" "$packages/package-lock.json" ||
   [ ! -d "$packages/node_modules/puppeteer-core" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$packages/"
  (cd "$packages" && npm ci --no-audit --no-fund --loglevel=error)
fi
cp "$here/page_flow.mjs" "$packages/"
exec node "$packages/page_flow.mjs" "$impexp" "$work/run"
