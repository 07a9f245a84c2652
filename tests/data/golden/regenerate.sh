#!/usr/bin/env bash
# Rewrites the expected outputs of the golden runs from a build of the program.
# Run it only after checking that a change of output is intended:
#   bash tests/data/golden/regenerate.sh build/zelvar
set -euo pipefail
zelvar=$(realpath "${1:?usage: regenerate.sh ZELVAR}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
cp "$here/../two_groups.tsv" "$work/in.txt"
while IFS='|' read -r name options; do
  [ -z "$name" ] && continue
  (cd "$work" && rm -f out1 out2 && "$zelvar" $options in.txt out1 out2 > stdout) || true
  cp "$work/stdout" "$here/$name.stdout"
  cp "$work/out1" "$here/$name.bases"
  cp "$work/out2" "$here/$name.regions"
done < "$here/cases.txt"
rm -rf "$work"
