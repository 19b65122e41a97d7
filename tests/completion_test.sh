#!/usr/bin/env bash
# Tab after each command line, as bash-completion runs our scripts, with the
# built programs on PATH (the option lists come from their --help).
# Not -e: bash-completion's functions expect commands of theirs to fail.
bin=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
[ -r /usr/share/bash-completion/bash_completion ] || { echo "completion-test: bash-completion is missing"; exit 77; }
# shellcheck disable=SC1091
. /usr/share/bash-completion/bash_completion
export PATH=$bin:$PATH
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch a.dat C.DAT notes.txt p.png N45E006.hgt t.TIF
mkdir lands

# The completions of the line's last word, sorted, on one line.
completions_of() {
  local line=$1 program function
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  program=${COMP_WORDS[0]}
  # shellcheck disable=SC1090
  . "$top/completion/$program"
  function=$(complete -p "$program" | sed 's/.*-F \([^ ]*\) .*/\1/')
  "$function" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}

failed=0
while IFS='|' read -r line expected; do
  got=$(completions_of "$line")
  if [ "$got" != "$expected" ]; then
    echo "completion-test: '$line<Tab>' gives '$got', not '$expected'" >&2
    failed=1
  fi
done <<'CASES'
keldoran |C.DAT a.dat lands
keldoran --|--help --version
keldoran a.dat |
keldoran-render |C.DAT a.dat lands
keldoran-render --st|--stage --strict
keldoran-render --stage |caption despeckle graphics landscape palette smoothing
keldoran-render --aspect |1:1 4:3
keldoran-render -o |lands p.png
keldoran-render -d |lands
keldoran-render --jobs |
keldoran-encode |N45E006.hgt lands p.png t.TIF
keldoran-encode --layout |commas lines quoted records
keldoran-encode --pa|--pairs
keldoran-encode -o |C.DAT a.dat lands
keldoran-make-landscape --|--help --rows --seed --specks --version
CASES
[ "$failed" = 0 ] && echo "completion-test: passed"
exit "$failed"
