#!/usr/bin/env bash
# Builds the Debian package dist/cmdwrap_<version>_<architecture>.deb with
# CPack (the version is the project's, in CMakeLists.txt) and checks it with
# lintian, from whatever folder it is started. The build folder is
# build-package/, its output in build-logs/package.log.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"

install_missing cmake g++ make dpkg-dev file lintian
step "building build-package"
: >"$logs/package.log"
# Debian's compiler flags for packages (optimisation, all hardening) and
# nothing else, as Debian builds its CMake packages; the C++ runtime shared,
# as Debian links its libraries.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
logged package.log cmake -S . -B build-package -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMDWRAP_TESTS=OFF -DCMDWRAP_WERROR=ON -DCMDWRAP_STATIC_RUNTIME=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
logged package.log cmake --build build-package -j"$jobs"
step "packaging"
rm -f build-package/*.deb
logged package.log cpack --config build-package/CPackConfig.cmake -B build-package
deb=$(cd build-package && ls cmdwrap_*.deb)
mkdir -p dist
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
echo "dist/$deb"
