#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, installs it with apt-get,
# runs the installed programs and manual pages from PATH against the build
# tree, checks what it gives a desktop, runs every example of the README and
# the manual pages from an empty folder as a user who is not root, then
# purges it and checks that the machine is as it was.
# Installing needs root (CI runs as root on a throwaway machine). Anyone else,
# or a machine that already has keldoran installed, gets the same checks on
# the package unpacked into a scratch folder instead of apt-get install.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=$top/build/package
scripts/package.sh
deb=$(ls "$top"/keldoran_*.deb)

fail() { echo "test-package: FAILED: $*" >&2; exit 1; }
scratch=$(mktemp -d)
installed=
new_packages=()
cleanup() {
  if [ -n "$installed" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq keldoran "${new_packages[@]}" >/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# Errors fail; a warning passes only when docs/packaging.md explains its tag.
lintian --fail-on none "$deb" >"$scratch/lintian.txt"
cat "$scratch/lintian.txt"
if grep -q '^E: ' "$scratch/lintian.txt"; then fail "lintian reports errors"; fi
# shellcheck disable=SC2013 # lintian's tags are single words
for tag in $(awk '$1 == "W:" { print $3 }' "$scratch/lintian.txt" | sort -u); do
  grep -q -- "$tag" docs/packaging.md || fail "lintian warning $tag is not explained in docs/packaging.md"
done

# Package paths without the leading "." and trailing "/", as dpkg -L lists them.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||; /^$/d' | sort >"$scratch/contents.txt"

# The keldoran window shows the caption on standard output when that is not a
# terminal, then waits for a key; SIGTERM ends the wait through the normal end.
caption_of() {
  local program=$1 dir=$2
  # shellcheck disable=SC2016 # the inner shell expands them
  (cd "$dir" && : >caption.txt && xvfb-run -a sh -c '
    "$1" >caption.txt 2>/dev/null & pid=$!
    for _ in $(seq 150); do
      [ "$(wc -l <caption.txt)" -ge 13 ] && break
      sleep 0.2
    done
    kill -TERM $pid; wait $pid' sh "$program")
  cat "$dir/caption.txt"
}

# The programs and pages found through PATH and MANPATH must be the package's
# own, under prefix (empty for the real root), and behave as the build tree's.
check_installed() {
  local prefix=$1 path name section
  while read -r path; do
    case $path in
      /usr/bin/*)
        [ "$(command -v "${path##*/}")" = "$prefix$path" ] || fail "${path##*/} is not found on PATH at $prefix$path" ;;
      /usr/share/man/man*/*.gz)
        name=${path##*/}; name=${name%.gz}; section=${name##*.}; name=${name%.*}
        [ "$(man -w "$section" "$name")" = "$prefix$path" ] || fail "man -w $section $name does not find $prefix$path" ;;
    esac
  done <"$scratch/contents.txt"
  man -w keldoran >/dev/null || fail "man -w keldoran finds no page"

  local run=$scratch/unrelated
  mkdir -p "$run"
  "$build/bin/keldoran-render" -o "$scratch/expected.png" "$top/examples/keldoran.dat"
  (cd "$run" && keldoran-render -o installed.png "$top/examples/keldoran.dat")
  cmp "$scratch/expected.png" "$run/installed.png" || fail "installed keldoran-render draws another image"

  cp "$top/examples/keldoran.dat" "$run/"
  mkdir -p "$scratch/tree"
  cp "$top/examples/keldoran.dat" "$scratch/tree/"
  caption_of keldoran "$run" >"$scratch/installed-caption.txt"
  caption_of "$build/bin/keldoran" "$scratch/tree" >"$scratch/expected-caption.txt"
  [ -s "$scratch/expected-caption.txt" ] || fail "the build tree's keldoran printed no caption"
  cmp "$scratch/expected-caption.txt" "$scratch/installed-caption.txt" || fail "installed keldoran prints another caption"
}

# What the installed package gives a desktop: the entry is valid, the
# system's triggers have taken the file type and the entry in, so
# keldoran.dat in any letter case is a landscape that opens with the viewer,
# and bash finds the completions by the commands' names.
check_desktop() {
  desktop-file-validate /usr/share/applications/keldoran.desktop || fail "desktop-file-validate refuses the entry"
  local files=$scratch/desktop-files name got
  mkdir -p "$files"
  for name in keldoran.dat KELDORAN.DAT; do
    cp "$top/examples/keldoran.dat" "$files/$name"
    got=$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$files/$name")
    [ "$got" = application/x-keldoran-landscape ] || fail "xdg-mime takes $name for $got"
  done
  got=$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query default application/x-keldoran-landscape)
  [ "$got" = keldoran.desktop ] || fail "landscapes open with '$got', not keldoran.desktop"
  for name in keldoran keldoran-render keldoran-encode keldoran-make-landscape; do
    got=$(bash -c '. /usr/share/bash-completion/bash_completion; _completion_loader "$1"; complete -p "$1"' sh "$name")
    [[ $got == *" -F _keldoran"* ]] || fail "bash finds no completion of ours for $name: $got"
    got=$(zsh -fc 'autoload -U compinit && compinit -u -D && print -r -- "$_comps[$1]"' zsh "$name")
    [ "$got" = _keldoran ] || fail "zsh finds no completion of ours for $name: '$got'"
  done
}

# Each of the package's paths, and whether it is on the machine.
path_states() {
  local path
  while read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then echo "present $path"; else echo "absent $path"; fi
  done <"$scratch/contents.txt"
}
package_states() { dpkg-query -W -f='${binary:Package} ${Version} ${db:Status-Abbrev}\n' | sort; }

if [ "$(id -u)" != 0 ] || dpkg-query -W keldoran >/dev/null 2>&1; then
  if [ "$(id -u)" != 0 ]; then why="not root"; else why="keldoran is already installed here"; fi
  echo "test-package: $why: checking the package unpacked in a scratch folder; apt-get install and purge are not tested"
  dpkg-deb -x "$deb" "$scratch/root"
  PATH=$scratch/root/usr/bin:$PATH MANPATH=$scratch/root/usr/share/man check_installed "$scratch/root"
  echo "test-package: passed (scratch folder)"
  exit 0
fi

path_states >"$scratch/paths-before.txt"
package_states >"$scratch/packages-before.txt"
installed=yes
# povray-examples holds the height map an example encodes; it goes again
# with the package unless it was here before.
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" povray-examples >/dev/null
# What apt pulled in for the package goes again with it.
mapfile -t new_packages < <(comm -13 <(cut -d' ' -f1 "$scratch/packages-before.txt") \
  <(package_states | cut -d' ' -f1) | grep -v '^keldoran\(:.*\)\?$' || true)

dpkg -L keldoran | grep -vx '/\.' | sort >"$scratch/listed.txt"
diff -u "$scratch/contents.txt" "$scratch/listed.txt" || fail "dpkg -L keldoran differs from the package's contents"
check_installed ""
check_desktop
# Every README and manual example, from an empty folder, as a user.
scripts/run-examples.sh

DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq keldoran "${new_packages[@]}" >/dev/null
installed=
if dpkg -L keldoran >/dev/null 2>&1; then fail "dpkg still knows keldoran after purge"; fi
diff -u "$scratch/paths-before.txt" <(path_states) || fail "purge left the package's paths changed"
diff -u "$scratch/packages-before.txt" <(package_states) || fail "purge left the installed packages changed"
echo "test-package: passed (installed with apt-get, purged)"
