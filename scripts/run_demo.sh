#!/usr/bin/env bash
# The main job on the embedded default: a sample source database, payroll class 1
# transferred into a new target, the summary, and a verification of the result.
set -euo pipefail
impexp=${1:-build/bin/impexp}
dir=$(dirname "$(dirname "$impexp")")/demo
mkdir -p "$dir"
echo "== impexp sample $dir/source.db --employees 2000"
"$impexp" sample "$dir/source.db" --employees 2000 --force --quiet
echo "== impexp classes source.db"
"$impexp" classes "$dir/source.db"
echo "== impexp init $dir/target.db"
"$impexp" init "$dir/target.db" --force
echo "== impexp transfer --from source.db --to target.db --class 1 --report report.csv"
"$impexp" transfer --from "$dir/source.db" --to "$dir/target.db" --class 1 \
  --report "$dir/report.csv"
echo "== impexp verify --from source.db --to target.db --class 1"
"$impexp" verify --from "$dir/source.db" --to "$dir/target.db" --class 1
