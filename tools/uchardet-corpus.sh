#!/usr/bin/env bash
# Prints how uchardet (libuchardet-dev) and ICU's detector (libicu-dev) do
# on the corpus of the tests' TextCorpus table, for doc/text.md:
#   bash tools/uchardet-corpus.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -std=c++20 -O2 -Wall -Wextra -I "$root/src" -I "$root/tests" -o "$work/uchardet_corpus" \
  "$root/tools/uchardet_corpus.cc" "$root/src/text/cp932_unicode.cc" \
  "$root/src/text/utf8.cc" "$root/src/text/cp932.cc" -luchardet -licui18n -licuuc
"$work/uchardet_corpus"
