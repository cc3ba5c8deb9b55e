#!/usr/bin/env bash
# Installs the Debian packages the builds and tests need and the 32-bit Wine
# sysroot (tools/wine32/make-sysroot.sh); quiet when all are present.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build ccache pkg-config dpkg-dev file python3
  libgtest-dev libwxgtk3.2-dev libexpat1-dev zlib1g-dev libcurl4-openssl-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
  wine64 libxml2-utils python3-pefile nginx vsftpd openssl
  zip unzip arj arc gcab cabextract 7zip lhasa libgcab-tests nasm osslsigncode xdelta3 binutils
  pciutils
  edid-decode
  dmidecode qemu-system-x86 sg3-utils hdparm cpuid
  clang libclang-rt-dev
  wixl msitools
  liblnk-utils
  locales
  qemu-user-static
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# 32-bit Wine in a private sysroot, run under qemu-i386-static; cached.
"$(dirname "$0")/wine32/make-sysroot.sh" >/dev/null
