#!/usr/bin/env bash
# Checks the Debian package `make package` built in BUILD_DIR without changing
# the machine: its control data, its file list, that apt can satisfy its
# dependencies here, and that the unpacked quillmark-convert runs.
#   packaging/check-package.sh BUILD_DIR
set -euo pipefail

build=$1
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

shopt -s nullglob
debs=("$build"/quillmark_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one quillmark_*.deb in $build, found ${#debs[@]}"
deb=$(cd "$(dirname "${debs[0]}")" && pwd)/$(basename "${debs[0]}")

[ "$(dpkg-deb -f "$deb" Package)" = quillmark ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
contents=$(dpkg-deb -c "$deb")
grep -q ' ./usr/bin/quillmark-convert$' <<<"$contents" || fail "no /usr/bin/quillmark-convert in the package"
grep -q ' ./usr/share/man/man1/quillmark-convert.1.gz$' <<<"$contents" || fail "no compressed man page in the package"
grep -q ' ./usr/share/bash-completion/completions/quillmark-convert$' <<<"$contents" ||
  fail "no bash completion in the package"
grep -q ' ./usr/share/zsh/vendor-completions/_quillmark-convert$' <<<"$contents" || fail "no zsh completion in the package"
if grep -q ' ./usr/bin/quillmark$' <<<"$contents"; then
  grep -q ' ./usr/share/man/man1/quillmark.1.gz$' <<<"$contents" || fail "no man page of the window in the package"
  grep -q ' ./usr/share/icons/hicolor/48x48/apps/org.quillmark.Quillmark.png$' <<<"$contents" ||
    fail "no 48x48 icon in the package"
  grep -q qt6-translations-l10n <<<"$(dpkg-deb -f "$deb" Recommends)" ||
    fail "Recommends lacks Qt's translations for the window's dialogs"
fi

# A dry run of the installation: the dependencies resolve from the archive.
apt-get install --simulate "$deb" >/dev/null || fail "apt-get cannot install $deb"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
"$scratch/usr/bin/quillmark-convert" --version || fail "the packaged quillmark-convert does not run"
echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Version), depends on $depends"
