#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
# apt's and dpkg's output goes to a log that is shown only if they fail.
set -euo pipefail
packages="g++ make cmake pkg-config libboost-program-options-dev libboost-math-dev libgtest-dev libtbb-dev libhts-dev tabix python3 python3-matplotlib zlib1g-dev snakemake"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
# sudo resets the environment, so the variable is passed through env.
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
log=$(mktemp "${TMPDIR:-/tmp}/zelvar-deps.XXXXXX")
if ! { $sudo apt-get update -qq &&
       $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "error: installing the packages failed (log: $log)" >&2
  exit 1
fi
rm -f "$log"
echo "installed:$missing"
