#!/usr/bin/env bash
# Builds the release files in dist/, from whatever folder it is started:
#   cmdwrap_<version>_<architecture>.deb   the Debian package (CPack), checked
#                                          with lintian
#   cmdwrap-<version>-linux-x64.tar.gz     cmdwrap linked statically, its man
#                                          page and README in English and
#                                          Japanese, the notes they link to,
#                                          LICENSE, the example,
#                                          and the licences of the C and C++
#                                          runtime linked into it
#   cmdwrap-<version>-windows-x64.zip      cmdwrap.exe (mingw-w64, static,
#                                          stripped), README.txt and
#                                          README.ja.txt (the guide in
#                                          English and Japanese), LICENSE.txt,
#                                          the example
#   SHA256SUMS                             their checksums, for sha256sum -c
#   build-info.txt                         the commit, and the build
#                                          environment's packages and versions
# The version is the project's, in CMakeLists.txt.
#
# Everything is built in one fixed environment, whatever the machine: a
# minimal Debian 12 root (the oldest release cmdwrap supports, so that the
# package's Depends are met on every supported one) made with mmdebstrap from
# the Debian archive this machine's apt is configured with, and kept in
# build-root/ for the next run (CMDWRAP_BUILD_ROOTS=<folder> keeps it
# elsewhere). The checkout is mounted in it at /src; the build folders are
# build-package/ and build-package-win/ in the checkout, their output in
# build-logs/. It needs root, or sudo (for
# mmdebstrap, the mounts and chroot); the build itself runs as the caller.
#
# The files are the same bytes wherever and whenever they are built from the
# same commit with the same versions of the environment's packages: every
# time in them is the commit's (SOURCE_DATE_EPOCH, unless set), the
# checkout's folder is mapped away from the programs, and the archives'
# order, times, owners and modes are fixed. tools/reproducible.sh checks that.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"
# The builder's time zone, locale and umask do not reach the files.
export TZ=UTC LC_ALL=C.UTF-8
umask 022

# The release build environment: its suite and packages. A change here makes
# a new root (its folder's name is a hash of these).
build_suite=bookworm
build_packages=(cmake g++ make dpkg-dev file lintian g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 zip unzip)

# Outside the environment: make it when it is not there yet, and run this
# script in it.
if [ -z "${CMDWRAP_IN_BUILD_ROOT:-}" ]; then
  need_git=()
  [ ! -e "$root/.git" ] || need_git=(git)
  install_missing mmdebstrap util-linux "${need_git[@]}"
  # git tells the commit and its time, unless SOURCE_DATE_EPOCH gives the time.
  commit=unknown
  if [ -e "$root/.git" ]; then
    commit=$(git -C "$root" rev-parse HEAD)
    [ -z "$(git -C "$root" status --porcelain --untracked-files=no)" ] ||
      commit="$commit, with uncommitted changes"
  fi
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
      fail "not a git checkout: set SOURCE_DATE_EPOCH to the release's time (seconds since 1970)"
  fi
  as_root "run bash tools/package.sh (it makes and enters a chroot)"
  # How the root is made, with its suite and packages: the name of its folder.
  recipe="mmdebstrap --variant=minbase $build_suite ${build_packages[*]}; /src"
  roots=${CMDWRAP_BUILD_ROOTS:-$root/build-root}
  build_root="$roots/$build_suite-$(sha256sum <<<"$recipe" | cut -c1-12)"
  mkdir -p "$roots"
  # One run at a time makes a root; the others wait for it and use it.
  exec {lock}>"$roots/lock"
  flock "$lock"
  if [ ! -d "$build_root" ]; then
    debian_archives
    step "making the build environment, Debian 12 ($build_suite), in ${build_root#"$root"/} (once)"
    : >"$logs/build-root.log"
    "${as[@]}" rm -rf "$build_root.new"
    logged build-root.log "${as[@]}" mmdebstrap --variant=minbase \
      --include="$(IFS=,; echo "${build_packages[*]}")" "${archive_options[@]}" \
      --customize-hook='mkdir "$1/src"' "$build_suite" "$build_root.new" \
      "deb $archive $build_suite main" "deb $archive $build_suite-updates main" \
      "deb $security $build_suite-security main"
    # Roots made by other versions of this script are not needed any more.
    for old in "$roots/$build_suite"-????????????; do
      [ ! -d "$old" ] || "${as[@]}" rm -rf "$old"
    done
    "${as[@]}" mv "$build_root.new" "$build_root"
  fi
  exec {lock}>&-
  # In a mount namespace of its own, which goes with the build: the root
  # read-only, the checkout at /src, an empty /tmp and a /proc. Its mounts
  # are private, unless / is not a mount point (package.sh in a chroot),
  # where they can only be left as they are: they are then unmounted at the
  # end, so that none stays behind where they are shared.
  propagation=private
  mountpoint -q / 2>/dev/null || propagation=unchanged
  "${as[@]}" unshare --mount --propagation "$propagation" true 2>/dev/null ||
    fail "cannot make a mount namespace here (a container without CAP_SYS_ADMIN?): the build environment needs one"
  step "entering the build environment in ${build_root#"$root"/}"
  exec "${as[@]}" unshare --mount --pid --fork --propagation "$propagation" -- bash -c '
    set -e
    broot=$1 checkout=$2
    shift 2
    mounted=()
    unmount() {
      local i
      for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}"; done
    }
    trap unmount EXIT
    mount --bind "$broot" "$broot"
    mounted+=("$broot")
    mount -o remount,bind,ro "$broot"
    mount --bind "$checkout" "$broot/src"
    mounted+=("$broot/src")
    mount -t tmpfs -o mode=1777 tmpfs "$broot/tmp"
    mounted+=("$broot/tmp")
    mount -t proc proc "$broot/proc"
    mounted+=("$broot/proc")
    status=0
    chroot "$broot" "$@" || status=$?
    exit "$status"' bash "$build_root" "$root" \
    env -i PATH=/usr/bin:/bin HOME=/tmp CMDWRAP_IN_BUILD_ROOT=1 CMDWRAP_COMMIT="$commit" \
    SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" JOBS="$jobs" \
    setpriv --reuid="$(id -u)" --regid="$(id -g)" --clear-groups bash /src/tools/package.sh
fi

# In the environment, as the caller, with the checkout at /src.
export SOURCE_DATE_EPOCH
mkdir -p dist
rm -f dist/SHA256SUMS dist/build-info.txt
# Debian's compiler flags for packages (optimisation, all hardening), as
# Debian builds its CMake packages.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) -ffile-prefix-map=$root=."
ldflags=$(dpkg-buildflags --get LDFLAGS)

step "building build-package"
: >"$logs/package.log"
# The C++ runtime shared, as Debian links its libraries; the same objects
# also make the Linux archive's program, cmdwrap-static.
logged package.log cmake -S . -B build-package -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMDWRAP_TESTS=OFF -DCMDWRAP_WERROR=ON -DCMDWRAP_STATIC_RUNTIME=OFF \
  -DCMDWRAP_STATIC_PROGRAM=ON \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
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
status=0
lintian --info "dist/$deb" 2>"$logs/lintian.log" || status=$?
grep -v '^running with root privileges is not recommended!$' "$logs/lintian.log" >&2 || true
((status == 0)) || fail "lintian found errors in dist/$deb"

# stage FOLDER: an empty staging folder for an archive.
stage() {
  rm -rf "$1"
  mkdir -p "$1"
}

# The static program (cmdwrap-static) converts text with its own code page
# 932 table and looks up no users or hosts, so glibc needs none of its
# loadable modules (gconv, NSS): the linker warns when a static program calls
# what needs them, and a program with an interpreter (the dynamic loader) is
# not static.
if grep -q 'statically linked applications requires at runtime' "$logs/package.log"; then
  fail "the static cmdwrap needs glibc's shared modules: see $logs/package.log"
fi
if readelf -l build-package/cmdwrap-static | grep -q 'INTERP'; then
  fail "build-package/cmdwrap-static is linked dynamically: see $logs/package.log"
fi
tarball="cmdwrap-$version-linux-x64.tar.gz"
step "packing dist/$tarball"
top="cmdwrap-$version-linux-x64"
dir="build-package/tar/$top"
stage "$dir"
strip -o "$dir/cmdwrap" --strip-all --remove-section=.comment --remove-section=.note build-package/cmdwrap-static
cp doc/cmdwrap.1 doc/cmdwrap.ja.1 README.md README.ja.md LICENSE examples/weekly.sps "$dir/"
# The notes the READMEs link to, where the links lead.
mkdir "$dir/doc"
cp doc/linux.md doc/windows.md doc/text.md doc/development.md "$dir/doc/"
# What the licences of the runtime linked in ask for: their texts, and where
# the source of every part is.
mkdir "$dir/licenses"
cp /usr/share/doc/libc6/copyright "$dir/licenses/glibc-copyright"
cp /usr/share/doc/libstdc++6/copyright "$dir/licenses/gcc-copyright"
cp /usr/share/common-licenses/LGPL-2.1 /usr/share/common-licenses/GPL-3 "$dir/licenses/"
glibc_source=$(dpkg-query -W -f='${source:Package} ${source:Version}' libc6-dev)
gcc_source=$(dpkg-query -W -f='${source:Package} ${source:Version}' libstdc++-12-dev)
sed -e "s/@VERSION@/$version/g" -e "s/@COMMIT@/${CMDWRAP_COMMIT%%,*}/g" \
  -e "s/@GLIBC_SOURCE@/$glibc_source/g" -e "s/@GCC_SOURCE@/$gcc_source/g" \
  doc/linux-archive-licenses.txt >"$dir/licenses/README"
find "$dir" -type d -exec chmod 0755 {} +
find "$dir" -type f -exec chmod 0644 {} +
chmod 0755 "$dir/cmdwrap"
rm -f dist/cmdwrap-*-linux-x64.tar.gz
# Names in order, the commit's time, root's, no extra headers of the pax
# format (their times); gzip without a name or time.
(cd build-package/tar && tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" \
  --owner=0 --group=0 --numeric-owner --format=gnu -cf - "$top") | gzip -9n >"dist/$tarball"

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
# takes the guides as UTF-8 (their Japanese texts). The example is the
# checkout's, byte for byte.
zip_files=(cmdwrap.exe README.txt README.ja.txt LICENSE.txt weekly.sps)
stage "$win/zip"
cp "$win/cmdwrap.exe" "$win/zip/cmdwrap.exe"
{ printf '\357\273\277'; sed 's/$/\r/' doc/windows-readme.txt; } >"$win/zip/README.txt"
{ printf '\357\273\277'; sed 's/$/\r/' doc/windows-readme.ja.txt; } >"$win/zip/README.ja.txt"
sed 's/$/\r/' LICENSE >"$win/zip/LICENSE.txt"
cp examples/weekly.sps "$win/zip/"
chmod 0644 "$win"/zip/*
chmod 0755 "$win/zip/cmdwrap.exe"
touch -d "@$SOURCE_DATE_EPOCH" "$win"/zip/*
rm -f dist/cmdwrap-*-windows-x64.zip
# -X: no owners or extra times; the names in a fixed order; zip's times are
# local times, and TZ is UTC.
logged package-win.log bash -c "cd '$win/zip' && zip -X -9 -q '$root/dist/$zip' ${zip_files[*]}"
logged package-win.log unzip -tq "dist/$zip"

step "writing dist/SHA256SUMS and dist/build-info.txt"
(cd dist && sha256sum "$deb" "$tarball" "$zip" >SHA256SUMS)
{
  echo "cmdwrap $version, built by tools/package.sh from commit $CMDWRAP_COMMIT"
  echo "SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'))"
  echo
  echo "The build environment: Debian $(cat /etc/debian_version) ($build_suite), $(dpkg --print-architecture),"
  echo "a root made by mmdebstrap --variant=minbase with ${build_packages[*]}."
  echo "The same commit built with the same versions of these packages gives the same bytes."
  echo
  echo "The toolchain:"
  dpkg-query -W -f='  ${Package} ${Version}\n' g++-12 gcc-12 libstdc++-12-dev libc6-dev binutils \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 \
    cmake dpkg-dev lintian tar gzip zip
  echo
  echo "Every package in the environment:"
  dpkg-query -W -f='  ${Package} ${Version} ${Architecture}\n'
} >dist/build-info.txt
for file in "$deb" "$tarball" "$zip" SHA256SUMS build-info.txt; do
  echo "dist/$file"
done
