# Shared by the scripts in tools/ (sourced, not run): one line per step on
# the terminal, each step's own output in a log that is shown only when the
# step fails.

# The checkout's root, whatever the current folder.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
logs="$root/build-logs"
mkdir -p "$logs"

step() { echo "$*"; }

fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# logged LOG COMMAND...: runs the command with its output appended to
# build-logs/LOG; when it fails, shows the log's last lines and stops.
logged() {
  local log="$logs/$1"
  shift
  echo "\$ $*" >>"$log"
  if ! "$@" >>"$log" 2>&1; then
    echo "failed: $*" >&2
    echo "--- the last lines of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

# as_root WHAT: sets the array `as` to what runs a command as root: nothing
# for root, sudo for others; stops, saying what to do, when neither works.
as_root() {
  as=()
  [ "$(id -u)" -eq 0 ] && return 0
  command -v sudo >/dev/null || fail "not root and no sudo: as root, $1"
  as=(sudo)
}

# report_skips BUILD: after ctest's report, which counts a skipped test
# among the passed ones, how many tests were skipped in BUILD and why, one
# sentence each: the first line of gtest's message after "Skipped", or a
# script's "skipped: ..." line (the rest of a message stays in the test's
# log).
report_skips() {
  awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3; reason = ""; next }
    reason == "next" { reason = $0; next }
    /: Skipped$/ { reason = "next"; next }
    /^skipped: / { reason = substr($0, 10); next }
    /^<end of output>$/ && reason != "" && reason != "next" {
      sub(/^ +/, "", reason); sub(/ +$/, "", reason)
      reason = toupper(substr(reason, 1, 1)) substr(reason, 2)
      if (reason !~ /[.!?]$/) reason = reason "."
      names[++count] = name; reasons[count] = reason
      reason = ""
    }
    END {
      if (count == 0) exit
      print ""
      print (count == 1 ? "1 test was" : count " tests were") " skipped, and counted as passed above;" \
        " the log has the details (" logfile "):"
      for (i = 1; i <= count; i++) print "- " names[i] ": " reasons[i]
    }
  ' logfile="$1/Testing/Temporary/LastTest.log" "$1/Testing/Temporary/LastTest.log" 2>/dev/null || true
}

# install_missing PACKAGE...: installs the Debian packages that are not
# installed yet, with apt-get as root or through sudo.
install_missing() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  step "installing: ${missing[*]}"
  command -v apt-get >/dev/null ||
    fail "no apt-get here: install ${missing[*]} (or what provides them) by hand"
  as_root "run apt-get install ${missing[*]}"
  : >"$logs/install.log"
  logged install.log "${as[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  logged install.log "${as[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
}

# debian_archives: sets `archive` and `security` to the addresses of Debian's
# archive and of its security archive as this machine's apt has them
# configured (CMDWRAP_ARCHIVE and CMDWRAP_SECURITY_ARCHIVE instead, when
# set; without a security entry, the archive's address with "-security", as
# Debian lays out its mirrors), and `archive_options` to mmdebstrap's options
# that pass on how apt reaches them (proxies, the checks of dates).
debian_archives() {
  local found
  found=$(apt_archives)
  if [ -z "$found" ] && [ -z "${CMDWRAP_ARCHIVE:-}" ]; then
    # apt's lists may have been removed (as in containers): read them again.
    as_root "run apt-get update"
    : >"$logs/install.log"
    logged install.log "${as[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
    found=$(apt_archives)
  fi
  archive=${CMDWRAP_ARCHIVE:-$(sed -n 1p <<<"$found")}
  [ -n "$archive" ] ||
    fail "apt has no Debian archive configured here: set CMDWRAP_ARCHIVE to a Debian mirror's address"
  security=${CMDWRAP_SECURITY_ARCHIVE:-$(sed -n 2p <<<"$found")}
  security=${security:-${archive%/}-security}
  archive_options=()
  local option
  while IFS= read -r option; do
    archive_options+=("--aptopt=$option")
  done < <(apt-config dump | grep -E '^Acquire::((https?|ftp)::Proxy|Check-Valid-Until|Check-Date|ForceIPv4|ForceIPv6) ' || true)
}

# apt_archives: the addresses of Debian's archive and of its security
# archive, one a line (an empty line for one that is missing), from the
# releases apt has read.
apt_archives() {
  apt-cache policy 2>/dev/null | awk '
    $2 ~ /:\/\// { address = $2; next }
    $1 == "release" && $2 ~ /(^|,)o=Debian(,|$)/ {
      if ($2 ~ /(^|,)l=Debian(,|$)/ && archive == "") archive = address
      if ($2 ~ /(^|,)l=Debian-Security(,|$)/ && security == "") security = address
    }
    END { if (archive != "" || security != "") { print archive; print security } }'
}
