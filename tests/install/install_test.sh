#!/usr/bin/env bash
# The installed package on its own. Installs the build into a temporary prefix and copies
# that prefix to a new place (the install path is removed, and the build tree is never on
# a path the programs are given), then:
# - checks that nothing compiled into the command names the build tree;
# - builds a small program against the copy with find_package(impexp), only the
#   installed headers on its include path, and carries a sample class with it;
# - carries a payroll class with the installed command into an embedded database and,
#   through the SQLite3 ODBC driver (which loads the installed extension), into a second.
# - imports the installed Python package from the copy with only its folder on the path,
#   and carries the class with it.
# Usage: install_test.sh <build dir> <source dir> <python> <python package folder>
set -euo pipefail
build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
python=$3
python_dir=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/impexp-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build_dir" --prefix "$work/installed" >/dev/null
cp -a "$work/installed" "$work/moved"
rm -rf "$work/installed"
prefix=$work/moved

if readelf -p .rodata "$prefix/bin/impexp" | grep -F "$build_dir"; then
  fail "the installed command names the build tree"
fi

# The consumer is copied out of the source tree, so that nothing of the tree is near it.
cp -r "$source_dir/tests/install/consumer" "$work/consumer"
# It sets no C++ standard and includes every installed public header, so the package
# alone must carry what a program needs to compile them.
for header in "$prefix"/include/impexp/*.h; do
  echo "#include <impexp/$(basename "$header")>"
done >"$work/consumer/every_header.cpp"
cmake -S "$work/consumer" -B "$work/consumer/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
if grep -F -e "$source_dir" -e "$build_dir" "$work/consumer/build/compile_commands.json"; then
  fail "the consumer compiles with paths of the source or build tree"
fi
cmake --build "$work/consumer/build" >/dev/null

# From here on the programs run in the work folder with a bare environment.
cd "$work"
run() { env -i PATH=/usr/bin:/bin HOME="$work" LANG=C.UTF-8 "$@"; }

run "$prefix/bin/impexp" sample -q --employees 20 source.db
run "$prefix/bin/impexp" init consumer.db >/dev/null
carried=$(run "$work/consumer/build/carry_class" source.db consumer.db)
[[ "$carried" =~ ^[1-9][0-9]*\ rows\ created,\ 0\ failed$ ]] || fail "consumer printed: $carried"
[[ -s report.csv ]] || fail "the consumer wrote no report"
run "$prefix/bin/impexp" verify --from source.db --class 1 --to consumer.db >/dev/null \
  || fail "the class the consumer carried differs from the source"

run "$prefix/bin/impexp" init embedded.db >/dev/null
run "$prefix/bin/impexp" transfer -q --from source.db --class 1 --to embedded.db >/dev/null
run "$prefix/bin/impexp" init odbc.db >/dev/null
run "$prefix/bin/impexp" transfer -q --from source.db --class 1 \
  --to "Driver=SQLite3;Database=$work/odbc.db" >/dev/null
run "$prefix/bin/impexp" verify --from source.db --class 1 --to odbc.db >/dev/null \
  || fail "the class carried through ODBC differs from the source"

# The notices come from the installed catalogs.
notice=$(run "$prefix/bin/impexp" check --db "$work/missing.db" --lang EN 2>&1 || true)
grep -q "cannot connect to the database" <<<"$notice" || fail "no English notice: $notice"
for typed in py.typed _impexp.pyi; do
  [[ -f "$prefix/$python_dir/impexp/$typed" ]] || fail "the Python package lacks $typed"
done
run env PYTHONPATH="$prefix/$python_dir" "$python" -c '
import impexp
impexp.init("from_python.db")
result = impexp.transfer("source.db", "from_python.db", 1)
assert result.counts["total"]["created"] > 0 and impexp.verify("source.db", "from_python.db", 1).ok
' || fail "the installed Python package does not carry the class"

echo "installed package works: $carried"
