#!/usr/bin/env bash
# Writes src/text/cp932_table.inc, cmdwrap's own table of code page 932,
# from this system's iconv (glibc's CP932 module), so that the program needs
# no conversion module at run time and converts alike on every system. The
# table is checked in; run this only to make it again, and compare:
#   bash tools/cp932-table.sh && git diff --stat src/text/cp932_table.inc
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -std=c++20 -O2 -Wall -Wextra -o "$work/cp932_table" "$root/tools/cp932_table.cc"
"$work/cp932_table" >"$work/cp932_table.inc"
mv "$work/cp932_table.inc" "$root/src/text/cp932_table.inc"
echo "wrote src/text/cp932_table.inc"
