#!/usr/bin/env bash
# The desktop entry, the landscape's file type and the icons as a desktop
# sees them once `cmake --install` has put them in place: the entry is
# valid, a file manager takes keldoran.dat in any letter case for a
# landscape and opens it with the viewer, and other names stay what they
# were.
set -euo pipefail
build=$1
top=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "desktop-entry-test: FAILED: $*" >&2; exit 1; }
for tool in desktop-file-validate update-mime-database update-desktop-database xdg-mime gio; do
  command -v "$tool" >/dev/null || { echo "desktop-entry-test: $tool is missing (scripts/install-deps.sh)"; exit 77; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/usr" >/dev/null
share=$scratch/usr/share
desktop-file-validate "$share/applications/keldoran.desktop" || fail "desktop-file-validate refuses the entry"
grep -qx 'Exec=keldoran %f' "$share/applications/keldoran.desktop" || fail "the entry does not pass the file on"
for size in 16 24 32 48 64 128 256; do
  icon=$share/icons/hicolor/${size}x${size}/apps/keldoran.png
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  file -b "$icon" | grep -q "PNG image data, $size x $size, 8-bit grayscale" || fail "$icon: $(file -b "$icon")"
done

# A desktop of its own: only the installed tree and an empty home.
mkdir -p "$scratch/home" "$scratch/files"
export HOME=$scratch/home XDG_DATA_HOME=$scratch/home/.local/share XDG_CONFIG_HOME=$scratch/home/.config
export XDG_DATA_DIRS=$share XDG_CURRENT_DESKTOP=GNOME
unset XDG_CONFIG_DIRS
for program in keldoran keldoran-render keldoran-encode keldoran-make-landscape; do
  [ -f "$share/bash-completion/completions/$program" ] || fail "no bash completion for $program"
done
[ -f "$share/zsh/site-functions/_keldoran" ] || fail "no zsh completion"
update-mime-database "$share/mime"
update-desktop-database "$share/applications"
type=application/x-keldoran-landscape
while read -r name expected; do
  cp "$top/examples/keldoran.dat" "$scratch/files/$name"
  got=$(xdg-mime query filetype "$scratch/files/$name")
  if [ "$expected" = ours ]; then
    [ "$got" = "$type" ] || fail "$name is $got, not $type"
  else
    [ "$got" != "$type" ] || fail "$name is taken for a landscape"
  fi
  rm "$scratch/files/$name"
done <<'NAMES'
keldoran.dat ours
KELDORAN.DAT ours
Keldoran.Dat ours
other.dat not
keldoran.dat.bak not
keldoran.txt not
NAMES
got=$(xdg-mime query default "$type")
[ "$got" = keldoran.desktop ] || fail "landscapes open with '$got', not keldoran.desktop"
echo "desktop-entry-test: passed"
