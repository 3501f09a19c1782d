#!/usr/bin/env bash
# Writes src/text/text_frequencies.inc, how common each character is in
# real text, which the judging of a syntax file's encoding weighs its two
# readings by. Learned from the translated manual pages that Debian 12
# packages (manpages-ja, manpages-de, ...): other texts than the word lists
# and dictionaries the tests judge. Only counts are kept, no words. The
# packages are fetched into a temporary folder, not installed. The table is
# checked in; run this only to make it again, and compare:
#   bash tools/text-frequencies.sh && git diff --stat src/text/text_frequencies.inc
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
languages=(ja de fr es it pl cs sv da nb hu ru uk el vi)
step "fetching the manual pages of ${languages[*]}"
(cd "$work" && logged text-frequencies.log apt-get download "${languages[@]/#/manpages-}")
arguments=()
for language in "${languages[@]}"; do
  mkdir -p "$work/$language"
  dpkg-deb -x "$work"/manpages-"$language"_*.deb "$work/$language"
  # The text of the pages: no requests, no font changes or escapes.
  find "$work/$language/usr/share/man" -name '*.gz' -print0 | sort -z |
    xargs -0 zcat -f | grep -v "^[.']" |
    sed -e 's/\\f[BIRP]//g; s/\\f(..//g; s/\\(..//g; s/\\\*.//g; s/\\-/-/g' \
      >"$work/$language.txt" || true
  arguments+=("$language=$work/$language.txt")
done
c++ -std=c++20 -O2 -Wall -Wextra -I "$root/tests" -I "$root/src" -o "$work/text_frequencies" \
  "$root/tools/text_frequencies.cc" "$root/src/text/utf8.cc"
"$work/text_frequencies" "${arguments[@]}" >"$work/text_frequencies.inc"
mv "$work/text_frequencies.inc" "$root/src/text/text_frequencies.inc"
echo "wrote src/text/text_frequencies.inc"
