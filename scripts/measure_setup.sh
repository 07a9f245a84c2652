#!/usr/bin/env bash
# Measures the README's set-up figures in a fresh Debian 12 root: the
# packages, download and installed size of scripts/deps.sh's default set and
# of each extra (after the default set), and the time of the README's first
# command and of `bash scripts/test.sh`, as root and as a user with sudo.
# Prints the figures and the machine.
#
# usage: scripts/measure_setup.sh [--no-tests] [WORKDIR]
#   WORKDIR    where the roots are made (default: a new folder under /tmp);
#              a WORKDIR/base made by an earlier run is used again
#   --no-tests leave out the test commands (the longest part)
#
# Needs root (debootstrap, chroot, mount) and Debian's package mirror. The
# roots hold a clone of this repository's committed HEAD. The user's sudo
# asks no password (NOPASSWD), so that nothing waits at a prompt.
# MEASURE_CPUS (default 0-3) pins the builds to those cores with taskset;
# empty: no pin.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
tests=1
work=""
for arg in "$@"; do
  case "$arg" in
    --no-tests) tests=0 ;;
    -h | --help) sed -n '2,18s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "error: measure_setup.sh: unknown option '$arg'" >&2; exit 1 ;;
    *) work=$arg ;;
  esac
done
[ "$(id -u)" -eq 0 ] || { echo "error: measure_setup.sh needs root (debootstrap, chroot, mount)" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "error: measure_setup.sh needs debootstrap (apt-get install debootstrap)" >&2; exit 1; }
[ -n "$work" ] || work=$(mktemp -d /tmp/zelvar-measure.XXXXXX)
mkdir -p "$work"
work=$(cd "$work" && pwd)
case "$work/" in "$repo"/*) echo "error: measure_setup.sh: WORKDIR must be outside the repository" >&2; exit 1 ;; esac
cpus=${MEASURE_CPUS-0-3}
pin=()
[ -n "$cpus" ] && command -v taskset >/dev/null && pin=(taskset -c "$cpus")
mirror=http://deb.debian.org/debian

mounted=()
unmount_all() {
  local m
  for m in "${mounted[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" || true; done
  mounted=()
}
trap unmount_all EXIT

# Removes a root, but only once nothing is mounted in it.
remove_root() {
  if grep -q " $1/" /proc/mounts; then
    echo "error: measure_setup.sh: $1 still has mounts; not removed" >&2
    exit 1
  fi
  rm -rf --one-file-system "$1"
}

# A root ready for chroot: the kernel's views and a name server.
enter_ready() {
  mount -t proc proc "$1/proc" && mounted+=("$1/proc")
  mount -t sysfs sysfs "$1/sys" && mounted+=("$1/sys")
  cp /etc/resolv.conf "$1/etc/resolv.conf"
}

user=zelvar-user
# Runs a shell command in a root from the clone in the home folder, with a
# clean environment: as root, or (second argument "user") as the user.
in_root() {
  local root=$1 who=$2; shift 2
  if [ "$who" = user ]; then
    "${pin[@]}" chroot "$root" su -l "$user" -c "cd ~/zelvar && $*"
  else
    "${pin[@]}" chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      bash -c "cd /root/zelvar && $*"
  fi
}

packages() { chroot "$1" dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Version}\n' | awk '$1 == "ii" { print $2, $3 }'; }
installed_kib() {
  chroot "$1" dpkg-query -W -f='${db:Status-Abbrev} ${Installed-Size}\n' |
    awk '$1 == "ii" { s += $2 } END { print s + 0 }'
}
# Bytes of the archives in apt's cache: what was downloaded since the last look.
cached_bytes() { find "$1/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }'; }

# Runs a command in the root (as root, or as the user) and prints the
# packages it added and upgraded, their download and the installed size it
# added, and its time: "LABEL: N packages (and U upgraded), X MB to
# download, Y MB installed, T s".
measure() {
  local root=$1 who=$2 label=$3 cmd=$4 log=$5
  local p0 k0 b0 start status=0
  p0=$(packages "$root"); k0=$(installed_kib "$root"); b0=$(cached_bytes "$root")
  start=$(date +%s.%N)
  in_root "$root" "$who" "$cmd" > "$log" 2>&1 || status=$?
  local seconds
  seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.0f", b - a }')
  if [ "$status" -ne 0 ]; then
    tail -20 "$log" >&2
    echo "error: measure_setup.sh: '$cmd' failed with status $status (log: $log)" >&2
    exit 1
  fi
  local p1 k1 b1 added upgraded
  p1=$(packages "$root"); k1=$(installed_kib "$root"); b1=$(cached_bytes "$root")
  added=$(join -v 2 <(cut -d' ' -f1 <<< "$p0" | sort) <(cut -d' ' -f1 <<< "$p1" | sort) | grep -c . || true)
  upgraded=$(comm -13 <(sort <<< "$p0") <(sort <<< "$p1") | grep -c . || true)
  awk -v l="$label" -v p="$added" -v u=$((upgraded - added)) -v d=$((b1 - b0)) -v k=$((k1 - k0)) -v t="$seconds" \
    'BEGIN { printf "%s: %d packages%s, %.0f MB to download, %.0f MB installed, %d s\n", l, p,
             u ? sprintf(" (and %d upgraded)", u) : "", d / 1e6, k * 1024 / 1e6, t }'
}

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(nproc) cores," \
     "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo) of memory," \
     "load $(cut -d' ' -f1-3 /proc/loadavg) at the start; builds pinned to cores ${cpus:-(none)}"
echo "host: $(. /etc/os-release && echo "$PRETTY_NAME"), kernel $(uname -r); roots in $work"

base=$work/base
if [ ! -x "$base/usr/bin/git" ]; then
  rm -rf --one-file-system "$base"
  debootstrap --variant=minbase --include=git,ca-certificates,sudo bookworm "$base" "$mirror" \
    > "$work/debootstrap.log" 2>&1 || { tail -20 "$work/debootstrap.log" >&2; exit 1; }
  # The suites of an installed Debian 12, not only the release.
  cat > "$base/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $mirror-security bookworm-security main
EOF
  # debootstrap leaves its own archives in apt's cache.
  rm -f "$base"/var/cache/apt/archives/*.deb
fi
echo "fresh root: Debian 12 minbase (debootstrap) with git, ca-certificates and sudo:" \
     "$(packages "$base" | grep -c .) packages, entered with chroot"

# The first README command, on a copy of the fresh root.
first=$(grep -m1 '^    bash scripts/deps.sh && ' "$repo/README.md" | sed 's/^    //')
[ -n "$first" ] || { echo "error: measure_setup.sh: no first command found in README.md" >&2; exit 1; }
main=$work/main
remove_root "$main"
cp -a "$base" "$main"
git clone -q --no-hardlinks "$repo" "$main/root/zelvar"
enter_ready "$main"
measure "$main" root "first README command, as root (deps.sh default set, build, merge, run)" "$first" "$work/first.log"
grep '^deps: ' "$work/first.log" | sed 's/^/  /'

# Each extra, after the default set, on its own copy of that root.
unmount_all
for extra in tests plots workflow; do
  root=$work/$extra
  remove_root "$root"
  cp -a "$main" "$root"
  enter_ready "$root"
  measure "$root" root "scripts/deps.sh $extra" "bash scripts/deps.sh $extra" "$work/$extra.log"
  unmount_all
  remove_root "$root"
done

enter_ready "$main"
if [ "$tests" -eq 1 ]; then
  measure "$main" root "bash scripts/test.sh, as root (TEST_JOBS=4; deps.sh --all, then the three passes)" \
    "TEST_JOBS=4 bash scripts/test.sh" "$work/test.log"
  grep -E '^(deps: |test.sh: )' "$work/test.log" | sed 's/^/  /'
  grep -E 'tests passed|tests failed' "$work/test.log" | sed 's/^/  /'
else
  measure "$main" root "scripts/deps.sh --all" "bash scripts/deps.sh --all" "$work/all.log"
  grep '^deps: ' "$work/all.log" | sed 's/^/  /'
fi
unmount_all
remove_root "$main"

# The same as a user with sudo, on another copy of the fresh root.
home=$work/user
remove_root "$home"
cp -a "$base" "$home"
chroot "$home" useradd -m -s /bin/bash -G sudo "$user"
echo "$user ALL=(ALL) NOPASSWD:ALL" > "$home/etc/sudoers.d/$user"
chmod 440 "$home/etc/sudoers.d/$user"
git clone -q --no-hardlinks "$repo" "$home/home/$user/zelvar"
chroot "$home" chown -R "$user:$user" "/home/$user/zelvar"
enter_ready "$home"
measure "$home" user "first README command, as a user with sudo" "$first" "$work/user-first.log"
if [ "$tests" -eq 1 ]; then
  measure "$home" user "bash scripts/test.sh, as a user with sudo (TEST_JOBS=4)" \
    "TEST_JOBS=4 bash scripts/test.sh" "$work/user-test.log"
  grep -E '^(deps: |test.sh: )' "$work/user-test.log" | sed 's/^/  /'
  grep -E 'tests passed|tests failed' "$work/user-test.log" | sed 's/^/  /'
fi
unmount_all
remove_root "$home"
echo "load $(cut -d' ' -f1-3 /proc/loadavg) at the end"
