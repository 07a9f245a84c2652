#!/usr/bin/env bash
# Installs, with apt and without recommended packages, the Debian packages
# that are missing. Without arguments: what building the programs needs, and
# python3 (standard library only) for zelvar-tracks and the example scripts.
#
# usage: scripts/deps.sh [--all | EXTRA...]
#   tests     the test suite (GoogleTest, bgzip and tabix)
#   plots     zelvar-plot (matplotlib)
#   workflow  workflow/ (Snakemake)
#   --all     all of these
#
# One line per step, with the number of packages and the download size;
# apt's own output is shown only when it fails.
set -euo pipefail

declare -A what=(
  [build]="g++ make cmake pkg-config libboost-program-options-dev libboost-math-dev libtbb-dev libhts-dev zlib1g-dev"
  [tools]="python3"
  [tests]="libgtest-dev tabix"
  [plots]="python3 python3-matplotlib"
  [workflow]="python3 snakemake"
)
declare -A label=(
  [build]="build (compiler, CMake, Boost, htslib, TBB, zlib)"
  [tools]="zelvar-tracks and the example scripts (python3)"
  [tests]="tests (GoogleTest, bgzip, tabix)"
  [plots]="plots (matplotlib)"
  [workflow]="workflow (Snakemake)"
)

groups=(build tools)
for arg in "$@"; do
  case "$arg" in
    --all) groups+=(tests plots workflow) ;;
    tests | plots | workflow) groups+=("$arg") ;;
    -h | --help) sed -n '2,13s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "error: scripts/deps.sh: unknown extra '$arg' (tests, plots, workflow or --all)" >&2; exit 1 ;;
  esac
done

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing_of() {
  local p out=""
  for p in ${what[$1]}; do
    installed "$p" || out="$out $p"
  done
  echo "${out# }"
}

needed=0
for g in "${groups[@]}"; do
  [ -n "$(missing_of "$g")" ] && needed=1
done
if [ "$needed" -eq 0 ]; then
  echo "deps: ${groups[*]}: everything is installed"
  exit 0
fi

if ! command -v apt-get >/dev/null 2>&1; then
  echo "error: scripts/deps.sh installs with apt (Debian 12 or later); install by hand:" \
       "$(for g in "${groups[@]}"; do missing_of "$g"; done | tr '\n' ' ')" >&2
  exit 1
fi
# sudo resets the environment, so the variable is passed through env.
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "error: scripts/deps.sh needs root or sudo to install packages" >&2
    exit 1
  fi
  sudo=(sudo)
fi
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o Dpkg::Use-Pty=0)
log=$(mktemp "${TMPDIR:-/tmp}/zelvar-deps.XXXXXX")

# Runs one step; its output goes to the log, shown only if it fails.
step() {
  local start=$SECONDS
  if ! "$@" >"$log" 2>&1; then
    echo " failed"
    cat "$log" >&2
    echo "error: scripts/deps.sh: '$*' failed (log: $log)" >&2
    exit 1
  fi
  echo " done in $((SECONDS - start)) s"
}

printf 'deps: updating the package lists ...'
step "${apt[@]}" update -qq

for g in "${groups[@]}"; do
  read -ra missing <<< "$(missing_of "$g")"
  [ "${#missing[@]}" -gt 0 ] || continue  # another group brought it in
  # What apt will fetch: the packages to unpack and the archives not yet in its cache.
  if ! plan=$("${apt[@]}" install -s --no-install-recommends "${missing[@]}" 2>&1); then
    echo "$plan" >&2
    echo "error: scripts/deps.sh: apt cannot install ${missing[*]}" >&2
    exit 1
  fi
  count=$(grep -c '^Inst ' <<< "$plan" || true)
  bytes=$("${apt[@]}" install -qq --print-uris --no-install-recommends "${missing[@]}" 2>/dev/null |
          awk '{ s += $3 } END { print s + 0 }' || true)
  # One decimal below 10 MB, so that a small download does not read "0 MB".
  size=$(awk -v b="$bytes" 'BEGIN { printf (b < 1e7 ? "%.1f" : "%.0f"), b / 1e6 }')
  noun=packages
  [ "$count" = 1 ] && noun=package
  fetch="$size MB to download"
  [ "$bytes" = 0 ] && fetch="all in apt's cache"
  printf 'deps: %s: installing %s %s, %s ...' "${label[$g]}" "$count" "$noun" "$fetch"
  step "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
done
rm -f "$log"
