#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need (as root, or through
# sudo), asking apt only for what is missing, and makes Debian's source packages reachable for
# the libraries that the Windows build makes from them (scripts/build-windows-deps.sh).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ca-certificates openssl zip unzip
  libcurl4-openssl-dev libzip-dev libssl-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev nlohmann-json3-dev
  libpng-dev python3 zlib1g-dev curl
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev xvfb xauth bubblewrap
  g++-mingw-w64-x86-64 wine64 wine
  # libFuzzer's runtime for fuzz/run.sh: the fuzz targets are built with GCC and linked with it.
  libclang-rt-14-dev
  # The Windows build's libraries: zlib as a binary package; libzip, curl and cpp-httplib
  # fetched as source packages (dpkg-dev) and built (autotools for curl).
  libz-mingw-w64-dev dpkg-dev make patch autoconf automake libtool
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# --- Source packages ---------------------------------------------------------------------
# A Debian entry is one whose address ends in /debian or /debian-security (deb.debian.org, a
# mirror, the security archive). Where none of them has a deb-src twin, one is written for each
# into a file of its own, in the form of its original: deb822 stanzas (sources.list.d/*.sources)
# or one-line entries (sources.list, sources.list.d/*.list). Nothing already there is changed.
deb_src_file=/etc/apt/sources.list.d/tirnel-tulvo-deb-src
debian_uri='^[a-z+]+:[^ ]*/debian(-security)?/?$'

# Prints, for every enabled deb822 stanza of type deb with a Debian address in the files
# given, the same stanza as type deb-src; with --has-src, prints "yes" if one of type deb-src
# with a Debian address is there already.
deb822_entries() {
  awk -v mode="$1" -v pattern="$debian_uri" '
    function flush(   i, uris, n, k, types, is_deb, is_src, debian, out) {
      if (count == 0) return
      types = " " fields["types"] " "
      is_deb = types ~ / deb /
      is_src = types ~ / deb-src /
      debian = 0
      n = split(fields["uris"], uris, /[ \t]+/)
      for (k = 1; k <= n; k++) if (uris[k] ~ pattern) debian = 1
      if (tolower(fields["enabled"]) != "no" && debian) {
        if (mode == "--has-src" && is_src) found = 1
        if (mode == "--make-src" && is_deb) {
          out = "Types: deb-src\n"
          for (i = 1; i <= count; i++) if (tolower(name[i]) != "types") out = out text[i]
          printf "%s\n", out
        }
      }
      count = 0; delete fields; delete name; delete text
    }
    FNR == 1 { flush() }
    /^#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ { if (count) { text[count] = text[count] $0 "\n"; fields[key] = fields[key] " " $0 } next }
    {
      key = tolower(substr($0, 1, index($0, ":") - 1))
      value = substr($0, index($0, ":") + 1)
      gsub(/^[ \t]+|[ \t]+$/, "", value)
      count++; name[count] = key; text[count] = $0 "\n"; fields[key] = value
    }
    END { flush(); if (mode == "--has-src" && found) print "yes" }
  ' "${@:2}"
}

# The same for one-line entries: "deb [options] URI SUITE COMPONENTS...".
one_line_entries() {
  awk -v mode="$1" -v pattern="$debian_uri" '
    /^[ \t]*#/ || NF < 3 { next }
    {
      uri_field = 2
      if ($2 ~ /^\[/) { for (uri_field = 2; uri_field <= NF && $uri_field !~ /\]$/; uri_field++) {} uri_field++ }
      if ($uri_field !~ pattern) next
      if (mode == "--has-src" && $1 == "deb-src") found = 1
      if (mode == "--make-src" && $1 == "deb") { $1 = "deb-src"; print }
    }
    END { if (mode == "--has-src" && found) print "yes" }
  ' "${@:2}"
}

ensure_debian_sources() {
  local deb822_files=() one_line_files=()
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && deb822_files+=("$f")
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && one_line_files+=("$f")
  done
  local added=no
  if [ -z "$( ( ((${#deb822_files[@]})) && deb822_entries --has-src "${deb822_files[@]}"
              ((${#one_line_files[@]})) && one_line_entries --has-src "${one_line_files[@]}"
            ) || true)" ]; then
    local stanzas="" lines=""
    ((${#deb822_files[@]})) && stanzas=$(deb822_entries --make-src "${deb822_files[@]}")
    ((${#one_line_files[@]})) && lines=$(one_line_entries --make-src "${one_line_files[@]}")
    if [ -z "$stanzas$lines" ]; then
      echo "install-deps: no Debian entry in /etc/apt to add source packages beside" >&2
      exit 1
    fi
    local header="# Debian's source packages, beside its binary ones, for the libraries that
# Tirnel Tulvo's Windows build makes from them (scripts/build-windows-deps.sh)."
    if [ -n "$stanzas" ]; then
      printf '%s\n%s\n' "$header" "$stanzas" | $sudo tee "$deb_src_file.sources" >/dev/null
      echo "install-deps: added deb-src entries in $deb_src_file.sources"
    fi
    if [ -n "$lines" ]; then
      printf '%s\n%s\n' "$header" "$lines" | $sudo tee "$deb_src_file.list" >/dev/null
      echo "install-deps: added deb-src entries in $deb_src_file.list"
    fi
    added=yes
  fi
  # The index of source packages comes with the next update.
  if [ "$added" = yes ] || [ -z "$(apt-cache showsrc --only-source curl 2>/dev/null | head -n 1)" ]; then
    $sudo apt-get update -q
    updated=yes
  fi
}

# --- Binary packages -----------------------------------------------------------------------
updated=no
ensure_debian_sources

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  [ "$updated" = yes ] || $sudo apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}"
fi
