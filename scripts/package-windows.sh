#!/usr/bin/env bash
# Builds the Windows setup program build-win/VostekProxyManagerSetup-<version>.exe with NSIS
# (packaging/vostek-proxy-manager.nsi): the program (stripped), its pages and shipped
# configuration, the product's icon and the copyright file; it installs into Program Files with a
# Start-menu entry, and its uninstaller keeps the user's data folder. The version is the project
# version of CMakeLists.txt. Needs what VOSTEK_WITH_WINDOWS=1 scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${BUILD_DIR:-build-win}"
BUILD_DIR="$dir" BUILD_TARGETS="vostek-proxy-manager" bash scripts/build-windows.sh
for need in makensis icotool x86_64-w64-mingw32-strip; do
  command -v "$need" >/dev/null || { echo "package-windows: $need is missing; run VOSTEK_WITH_WINDOWS=1 scripts/setup.sh" >&2; exit 1; }
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
name=vostek-proxy-manager
stage="$dir/setup-root"
setup="$dir/VostekProxyManagerSetup-$version.exe"

rm -rf "$stage"
mkdir -p "$stage"
x86_64-w64-mingw32-strip --strip-unneeded -o "$stage/$name.exe" "$dir/$name.exe"
# The pages and configuration as the Debian package ships them: the program finds them beside itself.
cp -r views config "$stage/"
# Windows reads the copyright file as text with CRLF line ends (the licence page shows it).
sed 's/$/\r/' packaging/copyright >"$stage/copyright.txt"
# One icon file with every size the desktop picks from; the largest is kept as PNG, as Windows
# stores 256-pixel icons.
icons=views/static/icons
icotool -c -o "$stage/$name.ico" \
  "$icons"/{16,24,32,48,64,128}/$name.png --raw="$icons/256/$name.png"

makensis -V2 -NOCD -DVERSION="$version" -DSTAGE="$PWD/$stage" -DOUTFILE="$PWD/$setup" \
  packaging/$name.nsi >&2
echo "$setup"
