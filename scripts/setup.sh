#!/usr/bin/env bash
# Installs what the builds and tests need. Quick when everything is present.
set -euo pipefail
need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for p in cmake ninja-build g++ clang clang-format-14 libclang-rt-14-dev libgtest-dev googletest \
         g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools wine64 xvfb xauth binutils-mingw-w64-i686 \
         icoutils imagemagick zopfli xdotool x11-apps qemu-user g++-i686-linux-gnu libc6:i386 hyperfine strace \
         osslsigncode openssl fonts-wine nsis xz-utils zstd bzip2 time; do
  have "$p" || need+=("$p")
done
if ((${#need[@]})); then
  echo "setup: installing ${need[*]}"
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  # The i686 build's programs run under qemu-i386 with the i386 C library.
  dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${need[@]}"
fi
