#!/usr/bin/env bash
# Builds the Debian package build/vostek-proxy-manager_<version>_amd64.deb from this tree: the
# program (hardened and stripped), its pages and shipped configuration, the menu entry, the icon,
# the copyright file, the changelog and the manual page. The package is native (built from this
# tree, with no upstream tarball): its version has no Debian revision. The version is the project version of
# CMakeLists.txt; the runtime libraries become dependencies through dpkg-shlibdeps.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
BUILD_TARGETS="vostek-proxy-manager" scripts/build.sh
dir="${BUILD_DIR:-build}"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
arch=$(dpkg --print-architecture)
name=vostek-proxy-manager
root="$dir/package-root"
deb="$dir/${name}_${version}_${arch}.deb"

umask 022
rm -rf "$root"
DESTDIR="$PWD/$root" cmake --install "$dir" --prefix /usr >/dev/null
# Stripped as Debian's own packages are (dh_strip): no symbols, no compiler notes.
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$root/usr/bin/$name"
doc="$root/usr/share/doc/$name"
# A package built from its own tree is a native one: its changelog is changelog.gz.
gzip -9n <"$dir/packaging/changelog" >"$doc/changelog.gz"
mkdir -p "$root/usr/share/man/man1"
gzip -9n <packaging/$name.1 >"$root/usr/share/man/man1/$name.1.gz"
# Files as Debian wants them whatever the checkout's modes: readable by all, written by root.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/$name"

# dpkg-shlibdeps reads a debian/control of the source it works for: a minimal one in a scratch folder.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$name" "$name" >"$work/debian/control"
binary="$PWD/$root/usr/bin/$name"
depends=$(cd "$work" && dpkg-shlibdeps -O "$binary" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')

mkdir -p "$root/DEBIAN"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/md5sums"
cat >"$root/DEBIAN/control" <<CONTROL
Package: $name
Version: $version
Architecture: $arch
Maintainer: Vostek Proxy Manager developers <developers@vostek-proxy-manager.example>
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends
Recommends: chromium, zenity, xdg-utils, libayatana-appindicator3-1, libnss3-tools, fonts-noto-cjk
Section: net
Priority: optional
Description: local proxy ports for a proxy account, managed in the browser
 Runs local proxy ports for the user's account with a residential proxy
 service. Each port takes HTTP-proxy and SOCKS5 clients on one socket and
 forwards every connection through the account's upstream SOCKS5 server,
 with per-port address lists, URL rules, traffic counts and a use log.
 .
 The ports are managed in a browser interface the program serves on
 127.0.0.1:9966; a tray icon opens it. HTTPS inspection ports, per-port
 browser profiles and a live monitor of the traffic are included.
CONTROL
chmod 0644 "$root/DEBIAN/control"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
