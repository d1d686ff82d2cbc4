#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Does nothing when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools
  # Qt's own texts in Lithuanian (the file and folder choosers), as the
  # package recommends them
  qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils openbox dbus
  hyperfine time
  clang libclang-rt-14-dev
  dpkg-dev file desktop-file-utils appstream groff-base man-db
  zsh
  # setfacl and getfacl: the tests of ACLs carried over to replaced outputs
  acl
  # 64-bit ARM (make test-arm64): the cross compiler, GoogleTest's sources to
  # build for it, qemu-user to run the tests, and the target's own libraries
  # to run them on (with the iconv modules the code-page tests compare against)
  g++-aarch64-linux-gnu googletest qemu-user-static libc6:arm64 libstdc++6:arm64
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "Installing: ${missing[*]}"
# Packages of another architecture (name:arch) need it known to dpkg first.
for p in "${missing[@]}"; do
  arch=${p#*:}
  if [ "$arch" != "$p" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    "${sudo[@]}" dpkg --add-architecture "$arch"
  fi
done
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
