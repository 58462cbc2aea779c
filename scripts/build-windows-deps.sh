#!/usr/bin/env bash
# Builds the libraries of the Windows build that Debian has no mingw-w64 package of, from
# Debian's source packages, static for x86_64-w64-mingw32:
#   libzip       CMake; zlib only, no crypto back-end, no tools
#   curl         autotools; Schannel for TLS, HTTP and HTTPS only, no optional library
#   cpp-httplib  CMake, compiled; the loopback servers of the Windows tests
# zlib itself is Debian's binary package libz-mingw-w64-dev (its static libz.a is linked).
#
# What is built is kept outside the checkout, in
#   ${XDG_CACHE_HOME:-$HOME/.cache}/tirnel-tulvo/windows-deps/<package>-<version>-<key>/
# where the key is a digest of everything the build depends on: the source package's version,
# the zlib and compiler packages' versions, the build flags and the toolchain file. A package
# whose folder is there is not built again; a changed key builds it afresh and removes the
# package's older folders. Runs that overlap wait for each other.
#
# Needs the packages and the deb-src entry of scripts/install-deps.sh; downloads only what it
# builds. Prints nothing on standard output but the installed prefixes, one per line, for
# -DTULVO_WINDOWS_DEPS (CMake list); what it does goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
project=$PWD

host=x86_64-w64-mingw32
toolchain=$project/cmake/mingw-w64-x86_64.cmake
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tirnel-tulvo/windows-deps
jobs=$(nproc)
# Bumped when the way a package is built changes in a way the flags below do not show.
recipe=1

say() { echo "build-windows-deps: $*" >&2; }

mkdir -p "$cache"
exec 9>"$cache/.lock"
if ! flock -n 9; then
  say "waiting for another run to finish with $cache"
  flock 9
fi

package_version() {
  dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo "not installed"
}

# The version of the source package that `apt-get source` would fetch, from apt's index alone.
source_version() {
  local dsc
  dsc=$(apt-get source --only-source --print-uris -qq "$1" 2>/dev/null |
    awk '$2 ~ /\.dsc$/ { print $2; exit }')
  if [ -z "$dsc" ]; then
    say "no source package $1 in apt's index: run scripts/install-deps.sh (it adds deb-src)"
    exit 1
  fi
  dsc=${dsc%.dsc}
  echo "${dsc#*_}"
}

toolchain_key() {
  printf 'compilers=%s %s %s\n' "$(package_version gcc-mingw-w64-x86-64-posix)" \
    "$(package_version g++-mingw-w64-x86-64-posix)" "$(package_version mingw-w64-x86-64-dev)"
  printf 'zlib=%s\n' "$(package_version libz-mingw-w64-dev)"
  printf 'toolchain=%s\n' "$(sha256sum <"$toolchain" | cut -c1-64)"
  printf 'recipe=%s\n' "$recipe"
}

# Fetches and unpacks the source package (its Debian patches applied) into the current folder;
# prints the source folder's name.
fetch_source() {
  local name=$1 version=$2
  local options=(-qq --only-source)
  # Root's downloads cannot be handed to apt's own user in a folder it may not enter.
  [ "$(id -u)" -ne 0 ] || options+=(-o APT::Sandbox::User=root)
  apt-get source "${options[@]}" "$name=$version" >fetch.log 2>&1 || {
    cat fetch.log >&2
    return 1
  }
  find . -mindepth 1 -maxdepth 1 -type d -name "$name-*" | head -n 1
}

# Runs a build step with its output in a log, shown only when it fails; a failure ends the
# (sub)shell that runs the build.
logged() {
  local log=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    say "failed: $*"
    tail -n 40 "$log" >&2
    exit 1
  fi
}

libzip_flags=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
  -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF
  -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  # Left to itself, FindZLIB takes the import library of zlib1.dll.
  -DZLIB_LIBRARY=/usr/$host/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$host/include
)
build_libzip() {
  local src=$1 prefix=$2 log=$3
  logged "$log" cmake -S "$src" -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${libzip_flags[@]}"
  logged "$log" cmake --build build -j "$jobs"
  logged "$log" cmake --install build
}

curl_flags=(
  --enable-static --disable-shared
  # winpthreads would be linked in and break the program's link; Windows threads serve.
  --disable-pthreads
  --with-schannel --without-openssl --with-zlib=/usr/$host
  # No certificate file or folder of the build machine: the program hands over its own roots.
  --without-ca-bundle --without-ca-path --without-ca-fallback
  --disable-ftp --disable-file --disable-ldap --disable-ldaps --disable-rtsp --disable-dict
  --disable-telnet --disable-tftp --disable-pop3 --disable-imap --disable-smb --disable-smtp
  --disable-gopher --disable-mqtt --disable-ntlm-wb --disable-manual
  --without-brotli --without-zstd --without-libpsl --without-libgsasl --without-libssh2
  --without-libssh --without-librtmp --without-winidn --without-libidn2 --without-nghttp2
  --without-ngtcp2 --without-nghttp3 --without-quiche --without-msh3 --without-hyper
  CC=$host-gcc-posix CFLAGS=-O2
)
build_curl() {
  local src=$1 prefix=$2 log=$3
  # Debian's last two patches rename the library for its GnuTLS and NSS flavours; the
  # library built here is plain libcurl.
  local patches
  mapfile -t patches < <(grep -v -e '^#' -e '^[[:space:]]*$' "$src/debian/patches/series" |
    tail -n 2 | tac)
  local patch
  for patch in "${patches[@]}"; do
    if ! grep -q -e 'libcurl-gnutls' -e 'libcurl-nss' "$src/debian/patches/$patch"; then
      say "curl: expected the GnuTLS and NSS renaming patches last in the series, found $patch"
      exit 1
    fi
    logged "$log" patch -R -p1 -d "$src" -i "debian/patches/$patch"
  done
  logged "$log" autoreconf -fi "$src"
  mkdir build
  logged "$log" env -C build "$src/configure" --host=$host --prefix="$prefix" "${curl_flags[@]}"
  logged "$log" make -C build/lib -j "$jobs"
  logged "$log" make -C build/lib install
  logged "$log" make -C build/include install
}

httplib_flags=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DHTTPLIB_COMPILE=ON
  -DHTTPLIB_USE_OPENSSL_IF_AVAILABLE=OFF -DHTTPLIB_USE_ZLIB_IF_AVAILABLE=OFF
  -DHTTPLIB_USE_BROTLI_IF_AVAILABLE=OFF
)
build_cpp-httplib() {
  local src=$1 prefix=$2 log=$3
  logged "$log" cmake -S "$src" -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${httplib_flags[@]}"
  logged "$log" cmake --build build -j "$jobs"
  logged "$log" cmake --install build
}

# Makes sure the package is in the cache; prints its prefix.
ensure() {
  local name=$1
  local flags_var=$2[@]
  local version key digest folder
  version=$(source_version "$name")
  key=$(printf 'package=%s\nversion=%s\n' "$name" "$version"
    toolchain_key
    printf 'flags=%s\n' "${!flags_var}")
  digest=$(printf '%s' "$key" | sha256sum | cut -c1-16)
  folder=$cache/$name-$version-$digest
  if [ -f "$folder/key.txt" ]; then
    echo "$folder"
    return
  fi

  say "building $name $version (once for this key; log and sources in a temporary folder)"
  local started=$SECONDS
  local work
  work=$(mktemp -d "$cache/.work-$name.XXXXXX")
  local src
  src=$(cd "$work" && fetch_source "$name" "$version")
  (cd "$work" && "build_$name" "$work/${src#./}" "$folder.partial" "$work/build.log") || {
    say "$name: the build failed; its log is $work/build.log"
    exit 1
  }
  printf '%s\n' "$key" >"$folder.partial/key.txt"
  # Older builds of the package go; the new one takes its place in one step.
  find "$cache" -mindepth 1 -maxdepth 1 -type d -name "$name-*" ! -name "*.partial" \
    -exec rm -rf {} +
  mv "$folder.partial" "$folder"
  rm -rf "$work"
  say "built $name in $((SECONDS - started)) s"
  echo "$folder"
}

# Leftovers of a run that was stopped.
find "$cache" -mindepth 1 -maxdepth 1 \( -name '.work-*' -o -name '*.partial' \) -exec rm -rf {} +

ensure libzip libzip_flags
ensure curl curl_flags
ensure cpp-httplib httplib_flags
