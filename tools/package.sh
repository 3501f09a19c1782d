#!/usr/bin/env bash
# Builds the release files in dist/, from whatever folder it is started:
#   cmdwrap_<version>_<architecture>.deb   the Debian package (CPack), checked
#                                          with lintian
#   cmdwrap-<version>-windows-x64.zip      cmdwrap.exe (mingw-w64, static,
#                                          stripped), README.txt and
#                                          README.ja.txt (the guide in
#                                          English and Japanese), LICENSE.txt
#   SHA256SUMS                             their checksums, for sha256sum -c
# The version is the project's, in CMakeLists.txt. The build folders are
# build-package/ and build-package-win/, their output in build-logs/.
#
# The files are the same bytes wherever and whenever they are built from the
# same commit: every time in them is the commit's (SOURCE_DATE_EPOCH, unless
# set), the checkout's folder is mapped away from the programs, and the
# archives' order, times, owners and modes are fixed. tools/reproducible.sh
# checks that.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"

# git tells the commit's time, unless SOURCE_DATE_EPOCH does.
need_git=()
[ -n "${SOURCE_DATE_EPOCH:-}" ] || [ ! -e "$root/.git" ] || need_git=(git)
install_missing cmake g++ make dpkg-dev file lintian g++-mingw-w64-x86-64-posix \
  binutils-mingw-w64-x86-64 zip unzip "${need_git[@]}"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
    fail "not a git checkout: set SOURCE_DATE_EPOCH to the release's time (seconds since 1970)"
fi
export SOURCE_DATE_EPOCH
# The builder's time zone, locale and umask do not reach the files.
export TZ=UTC LC_ALL=C.UTF-8
umask 022
mkdir -p dist
rm -f dist/SHA256SUMS

step "building build-package"
: >"$logs/package.log"
# Debian's compiler flags for packages (optimisation, all hardening) and
# nothing else, as Debian builds its CMake packages; the C++ runtime shared,
# as Debian links its libraries.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
logged package.log cmake -S . -B build-package -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMDWRAP_TESTS=OFF -DCMDWRAP_WERROR=ON -DCMDWRAP_STATIC_RUNTIME=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) -ffile-prefix-map=$root=." \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
logged package.log cmake --build build-package -j"$jobs"
step "packaging"
rm -f build-package/*.deb
logged package.log cpack --config build-package/CPackConfig.cmake -B build-package
deb=$(cd build-package && ls cmdwrap_*.deb)
version=$(dpkg-deb -f "build-package/$deb" Version)
rm -f dist/cmdwrap_*.deb
cp "build-package/$deb" dist/
step "checking dist/$deb with lintian"
# lintian's warnings and notes are shown; an error fails the build. (Its
# notice about running as root is not about the package.)
# It leaves files in its TMPDIR: a private one goes with the build folder.
status=0
rm -rf build-package/lintian-tmp
mkdir build-package/lintian-tmp
TMPDIR="$root/build-package/lintian-tmp" lintian --info "dist/$deb" 2>"$logs/lintian.log" ||
  status=$?
rm -rf build-package/lintian-tmp
grep -v '^running with root privileges is not recommended!$' "$logs/lintian.log" >&2 || true
((status == 0)) || fail "lintian found errors in dist/$deb"

step "building build-package-win"
# A release build without the tests, stripped (-s), with no link time stamp,
# and with the checkout's folder mapped to "." wherever the compiler would
# record it.
win=build-package-win
: >"$logs/package-win.log"
logged package-win.log cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMDWRAP_TESTS=OFF -DCMDWRAP_WERROR=ON \
  -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$root=." -DCMAKE_EXE_LINKER_FLAGS_RELEASE="-s -Wl,--no-insert-timestamp"
logged package-win.log cmake --build "$win" -j"$jobs"
zip="cmdwrap-$version-windows-x64.zip"
step "packing dist/$zip"
# Notepad's text files: CR LF line ends, and a byte order mark so that it
# takes the guides as UTF-8 (their Japanese texts).
stage="$win/zip"
rm -rf "$stage"
mkdir "$stage"
cp "$win/cmdwrap.exe" "$stage/cmdwrap.exe"
{ printf '\357\273\277'; sed 's/$/\r/' doc/windows-readme.txt; } >"$stage/README.txt"
{ printf '\357\273\277'; sed 's/$/\r/' doc/windows-readme.ja.txt; } >"$stage/README.ja.txt"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
chmod 0755 "$stage/cmdwrap.exe"
chmod 0644 "$stage/README.txt" "$stage/README.ja.txt" "$stage/LICENSE.txt"
touch -d "@$SOURCE_DATE_EPOCH" "$stage"/*
rm -f dist/cmdwrap-*-windows-x64.zip
# -X: no owners or extra times; the names in a fixed order; zip's times are
# local times, and TZ is UTC.
logged package-win.log bash -c "cd '$stage' && zip -X -9 -q '$root/dist/$zip' cmdwrap.exe README.txt README.ja.txt LICENSE.txt"
logged package-win.log unzip -tq "dist/$zip"

step "writing dist/SHA256SUMS"
(cd dist && sha256sum "$deb" "$zip" >SHA256SUMS)
echo "dist/$deb"
echo "dist/$zip"
echo "dist/SHA256SUMS"
