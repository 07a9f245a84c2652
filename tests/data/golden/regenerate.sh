#!/usr/bin/env bash
# Runs every case of cases.txt with a build of the program and shows how its
# outputs differ from the recorded ones. Only with --write are the records
# replaced, and only when every run succeeded. Rewrite them only after
# checking that the change of output is intended:
#   bash tests/data/golden/regenerate.sh build/zelvar            # show the changes
#   bash tests/data/golden/regenerate.sh --write build/zelvar    # and record them
set -euo pipefail
write=false
if [ "${1:-}" = "--write" ]; then
  write=true
  shift
fi
zelvar=$(realpath "${1:?usage: regenerate.sh [--write] ZELVAR}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every case runs in its own directory: the stdout records name the input
# by the relative path in.txt.
while IFS='|' read -r name options; do
  [ -z "$name" ] && continue
  dir="$work/$name"
  mkdir "$dir"
  cp "$here/../two_groups.tsv" "$dir/in.txt"
  # shellcheck disable=SC2086  # the options are split into words on purpose
  if ! (cd "$dir" && "$zelvar" $options in.txt out1 out2 > stdout); then
    echo "regenerate.sh: case $name ($options) failed; nothing was written" >&2
    tail -n 5 "$dir/stdout" >&2
    exit 1
  fi
  mv "$dir/stdout" "$work/$name.stdout"
  mv "$dir/out1" "$work/$name.bases"
  mv "$dir/out2" "$work/$name.regions"
  rm -rf "$dir"
done < "$here/cases.txt"

changed=0
for new in "$work"/*.stdout "$work"/*.bases "$work"/*.regions; do
  old="$here/$(basename "$new")"
  if [ ! -e "$old" ]; then
    echo "new record: $(basename "$new")"
    changed=1
  elif ! diff -u --label "recorded/$(basename "$new")" --label "new/$(basename "$new")" \
           "$old" "$new"; then
    changed=1
  fi
done
if [ "$changed" = 0 ]; then
  echo "no change: every record matches"
  exit 0
fi
if [ "$write" = false ]; then
  echo "records differ; run again with --write to replace them" >&2
  exit 1
fi
cp "$work"/*.stdout "$work"/*.bases "$work"/*.regions "$here/"
echo "records rewritten"
