#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks the installed tree: the
# files and nothing else, the programs run from there, the desktop entry, the
# AppStream data and the man page pass the tools a distribution checks with.
#   packaging/check-install.sh BUILD_DIR gui|nogui
set -euo pipefail

build=$1
gui=$2
id=org.quillmark.Quillmark
here=$(cd "$(dirname "$0")" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/usr

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || {
  cat "$scratch/install.log" >&2
  fail "cmake --install failed"
}

expected=(bin/quillmark-convert share/man/man1/quillmark-convert.1.gz
  share/bash-completion/completions/quillmark-convert
  share/zsh/vendor-completions/_quillmark-convert)
if [ "$gui" = gui ]; then
  expected+=(bin/quillmark share/man/man1/quillmark.1.gz
    "share/applications/$id.desktop"
    "share/icons/hicolor/scalable/apps/$id.svg"
    "share/metainfo/$id.metainfo.xml")
  for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
  done
fi
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$actual" = "$wanted" ] || fail "installed files differ from the list:
$(diff <(echo "$wanted") <(echo "$actual") || true)"

# The installed command runs and converts (Windows-1257 Ą to UTF-8).
convert=$prefix/bin/quillmark-convert
[ -x "$convert" ] || fail "quillmark-convert is not executable"
version=$("$convert" --version)
[[ $version == "quillmark-convert "[0-9]* ]] || fail "unexpected --version output: $version"
converted=$(printf '\xC0' | "$convert" -q -f windows-1257 -t utf-8 - -)
[ "$converted" = "Ą" ] || fail "the installed quillmark-convert converted C0 into '$converted'"

# The man pages render without a single groff warning, and man shows them.
pages=("$prefix/share/man/man1/quillmark-convert.1.gz")
[ "$gui" = gui ] && pages+=("$prefix/share/man/man1/quillmark.1.gz")
for page in "${pages[@]}"; do
  warnings=$(gzip -dc "$page" | groff -man -t -ww -z -Tutf8 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $(basename "$page"):
$warnings"
done
if [ "$gui" = gui ]; then
  rendered=$(LC_ALL=C MANWIDTH=80 man -P cat -l "$prefix/share/man/man1/quillmark.1.gz" 2>&1)
  grep -q -E '^ +quillmark +- +convert +Lithuanian' <<<"$rendered" || fail "man -l does not show the window's NAME line:
$rendered"
fi
page=$prefix/share/man/man1/quillmark-convert.1.gz
rendered=$(LC_ALL=C MANWIDTH=80 man -P cat -l "$page" 2>&1)
grep -q -E 'quillmark-convert +- +convert +Lithuanian' <<<"$rendered" || fail "man -l does not show the NAME line:
$rendered"
for option in --batch --detect --list -f -t -o -i -q -e -r -l; do
  grep -q -E -- "^ *(-[a-z], )?$option\b" <<<"$rendered" || fail "the man page does not describe $option"
done

# The installed bash completion loads and completes.
completion=$prefix/share/bash-completion/completions/quillmark-convert
offered=$(bash --norc --noprofile -c "source '$completion' && COMP_WORDS=(quillmark-convert -t utf-8-b) &&
  COMP_CWORD=2 && _quillmark_convert && echo \"\${COMPREPLY[*]}\"" 2>"$scratch/completion.err") ||
  fail "the bash completion does not load: $(cat "$scratch/completion.err")"
[ "$offered" = utf-8-bom ] || fail "the bash completion offers '$offered' for utf-8-b"

if [ "$gui" = gui ]; then
  [ -x "$prefix/bin/quillmark" ] || fail "quillmark is not executable"
  desktop=$prefix/share/applications/$id.desktop
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
  grep -qx 'Exec=quillmark' "$desktop" || fail "the desktop entry does not start the installed quillmark"
  grep -qx "Icon=$id" "$desktop" || fail "the desktop entry names another icon"
  grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "the icon is no SVG"
  for size in 16 22 24 32 48 64 128 256; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
    [[ $(file -b "$png") == "PNG image data, $size x $size,"* ]] || fail "$png is no $size x $size PNG: $(file -b "$png")"
  done
  # Checks the metainfo together with the desktop entry it launches.
  appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli rejects the installed tree"
else
  # Without the window nothing names it; the files are still checked.
  desktop-file-validate "$here/$id.desktop" || fail "desktop-file-validate rejects $id.desktop"
  appstreamcli validate --no-net "$here/$id.metainfo.xml" || fail "appstreamcli rejects $id.metainfo.xml"
fi
echo "installed tree in order: ${#expected[@]} files"
