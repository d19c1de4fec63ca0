#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking impexp needs.
# Does nothing when they are all present already.
set -euo pipefail

packages=(
  g++ cmake ninja-build make pkg-config
  libsqlite3-dev sqlite3 libicu-dev libjemalloc-dev
  libcli11-dev libfmt-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev
  unixodbc unixodbc-dev odbcinst libsqliteodbc tdsodbc
  libboost-dev
  chromium fonts-wqy-microhei nodejs
  clang libclang-rt-14-dev
  dpkg-dev file
  python3-dev pybind11-dev python3-pybind11 python3-pytest mypy
)
# The browser test's npm packages come through npm; a nodejs build that carries its own
# npm needs no Debian one.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
