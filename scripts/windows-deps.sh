#!/usr/bin/env bash
# Builds the libraries the Windows program links statically (OpenSSL, RE2, GoogleTest, curl) with
# MinGW-w64, from Debian's own source packages, into a cache outside any build folder:
#   ${VOSTEK_WINDOWS_DEPS:-~/.cache/vostek-proxy-manager/windows-deps}/<name>-<Debian version>/
# Each is an install prefix (include/, lib/) built once per Debian version; a finished one is
# kept and skipped, so a new source version builds beside the old one.
# Its last line is the four prefixes joined by ";", ready for CMAKE_PREFIX_PATH.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
deps="${VOSTEK_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/vostek-proxy-manager/windows-deps}"
host=x86_64-w64-mingw32
jobs="${VOSTEK_JOBS:-2}"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
mkdir -p "$deps/sources"

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"

for need in "$host-g++-posix" /usr/share/unicode/UnicodeData.txt; do
  [ -e "$need" ] || command -v "$need" >/dev/null || {
    echo "windows-deps: $need is missing; run VOSTEK_WITH_WINDOWS=1 scripts/setup.sh" >&2
    exit 1
  }
done
python3 -c 'import six' 2>/dev/null || {
  echo "windows-deps: Python's six is missing; run VOSTEK_WITH_WINDOWS=1 scripts/setup.sh" >&2
  exit 1
}

# deb-src entries for the Debian suites the machine already installs from (this release's
# codename and its -updates and -security suites, not other vendors' archives), so that apt-get
# source finds the same versions. Both ways of listing them are read: deb822 .sources files and
# sources.list.
src_list=/etc/apt/sources.list.d/vostek-deb-src.sources
ensure_deb_src() {
  [ -f "$src_list" ] && return 0
  local out codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || { echo "windows-deps: /etc/os-release names no release codename" >&2; exit 1; }
  out=$(
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      [ "$f" = "$src_list" ] && continue
      # One stanza per paragraph; each one that installs packages (Types has deb) and is not
      # switched off is copied with Types: deb-src.
      awk -v codename="$codename" 'BEGIN { RS=""; FS="\n" }
        {
          deb = 0; off = 0; body = ""; suites = ""
          for (i = 1; i <= NF; i++) {
            line = $i
            if (line ~ /^#/) continue
            if (line ~ /^Types:/) { if (line ~ /[ \t]deb([ \t]|$)/) deb = 1; continue }
            if (line ~ /^Enabled:[ \t]*no/) off = 1
            if (line ~ /^Suites:/) {
              n = split(substr(line, 8), words, /[ \t]+/)
              for (w = 1; w <= n; w++)
                if (words[w] == codename || index(words[w], codename "-") == 1) suites = suites " " words[w]
              continue
            }
            body = body line "\n"
          }
          if (deb && !off && suites != "") printf "Types: deb-src\nSuites:%s\n%s\n", suites, body
        }' "$f"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      # One-line form: "deb [options] URI suite components" becomes a deb-src stanza.
      awk -v codename="$codename" '$1 == "deb" {
          i = 2; opts = ""
          if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
          uri = $i; suite = $(i+1); comps = ""
          if (suite != codename && index(suite, codename "-") != 1) next
          for (j = i + 2; j <= NF; j++) comps = comps " " $j
          signed = ""
          if (match(opts, /signed-by=[^] ]+/)) signed = substr(opts, RSTART + 10, RLENGTH - 10)
          printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:%s\n", uri, suite, comps
          if (signed != "") printf "Signed-By: %s\n", signed
          printf "\n"
        }' "$f"
    done
  )
  [ -n "$out" ] || { echo "windows-deps: found no Debian package sources to add deb-src entries for" >&2; exit 1; }
  echo "windows-deps: adding deb-src entries ($src_list)"
  printf '%s\n' "$out" | $sudo_cmd tee "$src_list" >/dev/null
  $sudo_cmd apt-get update -qq
}

# The source versions apt knows of for a package, newest first.
source_versions() {
  apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -u |
    while read -r v; do
      # dpkg's own order, as a sortable key: the number of versions this one is newer than.
      n=0
      for w in $(apt-cache showsrc --only-source "$1" | awk '/^Version:/ { print $2 }' | sort -u); do
        dpkg --compare-versions "$v" gt "$w" && n=$((n + 1))
      done
      echo "$n $v"
    done | sort -rn | awk '{ print $2 }'
}

# The upstream tarball of a source version, downloaded once into the cache; prints its path, or
# nothing when the archive does not serve it. Only that tarball is used (no Debian patches).
# apt checks it against the signed source index even when the mirror lacks the version's other
# files (a security suite mirrored without its .dsc), so it is kept in that case too.
orig_tarball() {
  local name="$1" version="$2"
  local upstream="${version#*:}"
  upstream="${upstream%-*}"
  local found
  found=$(ls "$deps/sources/${name}_${upstream}".orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n1 || true)
  if [ -z "$found" ]; then
    (cd "$deps/sources" && apt-get source --download-only -qq "$name=$version" >&2 2>/dev/null) || true
    found=$(ls "$deps/sources/${name}_${upstream}".orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n1 || true)
  fi
  echo "$found"
}

# Runs "build_<name> <source folder> <prefix>" for the newest source version whose tarball the
# archive serves, unless that version is already in the cache, and leaves the prefix in $built.
built=""
build_dep() {
  local name="$1" version="" tarball="" v
  for v in $(source_versions "$name"); do
    if [ -f "$deps/$name-$v/.built" ]; then
      built="$deps/$name-$v"
      echo "windows-deps: $name $v is built ($built)"
      return 0
    fi
    tarball=$(orig_tarball "$name" "$v")
    if [ -n "$tarball" ]; then version="$v"; break; fi
    echo "windows-deps: the archive does not serve $name $v; trying an older version" >&2
  done
  [ -n "$version" ] || { echo "windows-deps: apt serves no source package of $name" >&2; exit 1; }
  local prefix="$deps/$name-$version"
  built="$prefix"
  local work="$deps/work/$name-$version"
  local start=$SECONDS
  echo "windows-deps: building $name $version"
  rm -rf "$work" "$prefix"
  mkdir -p "$work"
  tar -xf "$tarball" -C "$work" --strip-components=1
  # In a subshell of its own, so that its cd stays there and its first failing step stops it.
  local rc
  set +e
  (set -e; "build_$name" "$work" "$prefix") > "$deps/work/$name.log" 2>&1
  rc=$?
  set -e
  if [ "$rc" -ne 0 ]; then
    tail -n 40 "$deps/work/$name.log" >&2
    echo "windows-deps: building $name failed; the whole log is $deps/work/$name.log" >&2
    exit 1
  fi
  touch "$prefix/.built"
  rm -rf "$work"
  echo "windows-deps: built $name $version in $((SECONDS - start)) s"
}

# Only what the program uses: TLS 1.2/1.3 client and server, X.509, RSA and EC keys, AES-GCM,
# SHA-2. No engines, no old protocols or ciphers, no tests; only the libraries are built. No
# configuration file is read at start either: its built-in folder would be a path of this build
# machine, which on Windows any user could create.
build_openssl() {
  local src="$1" prefix="$2"
  cd "$src"
  ./Configure mingw64 --cross-compile-prefix="$host-" --prefix="$prefix" --libdir=lib \
    no-shared no-tests no-engine no-dso no-legacy no-comp no-ssl3 no-dtls no-srp \
    no-weak-ssl-ciphers no-idea no-mdc2 no-rc2 no-rc4 no-rc5 no-bf no-cast no-camellia no-seed \
    no-aria no-sm2 no-sm3 no-sm4 no-whirlpool no-gost no-md4 no-rmd160 no-des no-cms no-ts \
    no-ocsp no-ct no-srtp no-siphash no-scrypt no-capieng no-async no-ui-console \
    no-autoload-config
  make -j"$jobs" build_libs
  make install_dev
}

# Debian's upstream tarball of RE2 leaves out its generated tables (the Perl and Unicode character
# classes); they are made again as Debian's own build makes them, from Debian's Unicode data.
build_re2() {
  local src="$1" prefix="$2"
  cd "$src"
  sed -i 's|^_UNICODE_DIR = .*|_UNICODE_DIR = "/usr/share/unicode"|' re2/unicode.py
  perl re2/make_perl_groups.pl > re2/perl_groups.cc
  python3 re2/make_unicode_casefold.py > re2/unicode_casefold.cc
  python3 re2/make_unicode_groups.py > re2/unicode_groups.cc
  cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DRE2_BUILD_TESTING=OFF
  cmake --build "$src/build" -j "$jobs"
  cmake --install "$src/build"
}

build_googletest() {
  local src="$1" prefix="$2"
  cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
  cmake --build "$src/build" -j "$jobs"
  cmake --install "$src/build"
}

# curl with its own SOCKS and HTTP proxy code and HTTP/HTTPS only; TLS from the OpenSSL above.
build_curl() {
  local src="$1" prefix="$2"
  cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DCURL_USE_OPENSSL=ON -DOPENSSL_ROOT_DIR="$openssl_prefix" -DOPENSSL_USE_STATIC_LIBS=ON \
    -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_USE_LIBPSL=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DUSE_NGHTTP2=OFF -DENABLE_UNIX_SOCKETS=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_DISABLE_NTLM=ON -DCURL_DISABLE_ALTSVC=ON \
    -DCURL_DISABLE_COOKIES=ON -DCURL_DISABLE_HSTS=ON -DCURL_DISABLE_NETRC=ON
  cmake --build "$src/build" -j "$jobs"
  cmake --install "$src/build"
}

ensure_deb_src
mkdir -p "$deps/work"
build_dep openssl
openssl_prefix="$built"
build_dep re2
re2_prefix="$built"
build_dep googletest
googletest_prefix="$built"
build_dep curl
curl_prefix="$built"
rmdir "$deps/work" 2>/dev/null || true
echo "$openssl_prefix;$re2_prefix;$googletest_prefix;$curl_prefix"
