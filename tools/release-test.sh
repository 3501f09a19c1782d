#!/usr/bin/env bash
# Tries the release files in dist/ as a user of each Debian release would,
# on fresh minimal systems (mmdebstrap --variant=minbase, from the Debian
# archive this machine's apt is configured with), Debian 12 and 13 unless
# other suites are given (tools/release-test.sh sid). In each, as root:
# SHA256SUMS checks, apt-get installs the .deb with what it depends on, its
# cmdwrap converts the example it ships into the script of
# tests/fixtures/weekly.sbs, apt-get removes it again; and the Linux
# archive's cmdwrap does the same from the unpacked archive. The systems
# are made in build-release-test/ and removed afterwards; what they print
# goes to build-logs/release-test-<suite>.log. Needs root or sudo.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"

suites=("$@")
((${#suites[@]})) || suites=(bookworm trixie)
shopt -s nullglob
release=(dist/cmdwrap_*.deb dist/cmdwrap-*-linux-x64.tar.gz dist/SHA256SUMS)
((${#release[@]} == 3)) || fail "no release files in dist/: run bash tools/package.sh first"
install_missing mmdebstrap util-linux
as_root "run bash tools/release-test.sh (it makes and enters chroots)"
debian_archives
work="$root/build-release-test"
"${as[@]}" rm -rf "$work"
mkdir -p "$work"

# What runs in each system, in /release with the release files.
try='
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
cd /release
sha256sum -c --quiet --ignore-missing SHA256SUMS
apt-get install -y --no-install-recommends ./cmdwrap_*.deb
mkdir /root/try
cd /root/try
cp /usr/share/doc/cmdwrap/examples/weekly.sps .
cmdwrap /Iweekly.sps /Oweekly.sbs </dev/null
cmp weekly.sbs /release/weekly.sbs
test -f /usr/share/man/man1/cmdwrap.1.gz
test -f /usr/share/man/ja/man1/cmdwrap.1.gz
apt-get remove -y cmdwrap
test ! -e /usr/bin/cmdwrap
mkdir /root/archive
tar -xzf /release/cmdwrap-*-linux-x64.tar.gz -C /root/archive
cd /root/archive/cmdwrap-*-linux-x64
./cmdwrap /Iweekly.sps /Oweekly.sbs </dev/null
cmp weekly.sbs /release/weekly.sbs
echo "the release files work here"
'

# check SUITE: makes the system, tries the files in it, removes it.
check() {
  local suite=$1 log="$logs/release-test-$1.log" system="$work/$1"
  local sources=("deb $archive $suite main")
  case $suite in
    sid | unstable | experimental) ;;
    *) sources+=("deb $archive $suite-updates main" "deb $security $suite-security main") ;;
  esac
  : >"$log"
  # apt's lists are kept, so that apt-get can resolve the package's Depends.
  logged "${log##*/}" "${as[@]}" mmdebstrap --variant=minbase --skip=cleanup/apt/lists \
    "${archive_options[@]}" --customize-hook='mkdir "$1/release"' "$suite" "$system" "${sources[@]}"
  logged "${log##*/}" "${as[@]}" cp "${release[@]}" tests/fixtures/weekly.sbs "$system/release/"
  # In a mount namespace of its own, with a /proc and terminals of its own
  # (for apt's log).
  logged "${log##*/}" "${as[@]}" unshare --mount --pid --fork --propagation private -- bash -c '
    mount -t proc proc "$1/proc" &&
      mount -t devpts -o newinstance,ptmxmode=0666 devpts "$1/dev/pts" && exec chroot "$1" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root bash -c "$2"' \
    bash "$system" "$try"
  "${as[@]}" rm -rf "$system"
}

# The suites side by side, each in its own log.
declare -A pids
for suite in "${suites[@]}"; do
  step "trying the release files on a fresh $suite"
  (check "$suite") >"$work/$suite.out" 2>&1 &
  pids[$suite]=$!
done
failed=()
for suite in "${suites[@]}"; do
  if wait "${pids[$suite]}"; then
    step "$suite: installed, converted the example, removed; the archive's cmdwrap converted it too"
  else
    cat "$work/$suite.out" >&2
    failed+=("$suite")
  fi
done
((${#failed[@]} == 0)) || fail "the release files failed on ${failed[*]}: see build-logs/release-test-<suite>.log"
rm -rf "$work"
