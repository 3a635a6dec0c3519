#!/usr/bin/env bash
# Installs everything the build and tests need, from Debian's packages only.
# Safe to run again: it skips the network when every package is present.
set -euo pipefail

packages=(
  cmake make ninja-build python3
  g++-mingw-w64-i686-posix mingw-w64-i686-dev mingw-w64-tools
  wine wine32:i386 xvfb xauth x11-utils imagemagick
  googletest libstb-dev fp-utils
  dcraw libraw-bin libimage-exiftool-perl libjpeg-turbo-progs
  clang clang-format libclang-rt-14-dev llvm
  gcc-multilib g++-multilib lib32stdc++-12-dev libc6-dev-i386
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
else
  echo "bootstrap: all packages present"
fi
