#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need (as root), asking apt
# only for what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ca-certificates openssl zip unzip
  libcurl4-openssl-dev libzip-dev libssl-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev nlohmann-json3-dev
  libpng-dev python3 zlib1g-dev curl
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev xvfb xauth bubblewrap
  g++-mingw-w64-x86-64 wine64 wine
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
