#!/bin/sh
# What `cmake --install` puts in place for zelvar-plot and zelvar-tracks: the
# package's sources and nothing cached, and tools that run from there
# without writing a cache beside them.
set -eu
build=$1 python=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/zelvar-install-XXXXXX")
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$dir/prefix" > "$dir/install.txt" || { cat "$dir/install.txt"; fail "install"; }
cd "$dir/prefix"
[ -x bin/zelvar-plot ] && [ -x bin/zelvar-tracks ] || fail "the tools are not installed"
printf 'chr1\t5\t9\tUP\t3\t0.6\n' > "$dir/regions.tsv"
printf 'chr1\t7\t0.5\t0.5\t0.1\t0.3\t0.6\n' > "$dir/bases.tsv"
"$python" bin/zelvar-tracks "$dir/regions.tsv" "$dir/bases.tsv" "$dir/out" > /dev/null
"$python" bin/zelvar-plot overview "$dir/bases.tsv" "$dir/regions.tsv" -o "$dir/run.png" --dpi 20 > /dev/null
[ "$(cat "$dir/out.posterior.bedGraph")" = "chr1	6	7	-0.200000" ] || fail "the installed zelvar-tracks"
cached=$(find . -name __pycache__ -o -name '*.pyc')
[ -z "$cached" ] || fail "cache files installed or written: $cached"
find share/zelvar/python -type f ! -name '*.py' | grep . && fail "files other than sources installed"
echo ok
