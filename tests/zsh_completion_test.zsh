#!/usr/bin/env zsh
# Tab after each command line in an interactive zsh on a terminal of its own,
# with our completion first in fpath; every match offered is caught as the
# completion system adds it.
emulate -L zsh
completion=${1:A}
zmodload zsh/zpty 2>/dev/null || { print "zsh-completion-test: no zsh/zpty"; exit 77 }
scratch=$(mktemp -d)
trap 'rm -rf $scratch' EXIT
cd $scratch
touch a.dat C.DAT notes.txt p.png t.TIF
mkdir lands

# The matches for LINE, sorted, on one line.
matches_of() {
  local line=$1 out= chunk tries=0
  zpty shell zsh -f -i
  zpty -w shell "PROMPT=; RPROMPT=; fpath=($completion \$fpath); autoload -U compinit; compinit -u -D"
  zpty -w shell 'compadd () { if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return $?; fi;
    typeset -a hits; builtin compadd -A hits "$@"; local h; for h in $hits; do echo "MATCH:$h"; done; builtin compadd "$@" }'
  zpty -w shell 'comppostfuncs=(finished); finished () { echo "MATCHES-DONE"; exit }'
  zpty -w shell 'bindkey "^I" complete-word; echo SHELL-READY'
  zpty -r shell out '*SHELL-READY*'
  zpty -r shell out '*SHELL-READY*'
  out=
  zpty -n -w shell "$line"$'\t'
  # Ten seconds at most.
  while (( tries++ < 200 )); do
    zpty -r -t shell chunk && out+=$chunk || sleep 0.05
    [[ $out == *MATCHES-DONE* ]] && break
  done
  zpty -d shell
  print -r -- $out | tr -d '\r' | sed -n 's/^.*MATCH:\(.*\)$/\1/p' | LC_ALL=C sort -u | tr '\n' ' ' | sed 's/ $//'
}

failed=0
while IFS='|' read -r line expected; do
  got=$(matches_of $line)
  if [[ $got != $expected ]]; then
    print -u2 "zsh-completion-test: '$line<Tab>' gives '$got', not '$expected'"
    failed=1
  fi
done <<'CASES'
keldoran |C.DAT a.dat lands
keldoran --|--help --version
keldoran-render |C.DAT a.dat lands
keldoran-render --st|--stage --strict
keldoran-render --stage |caption despeckle graphics landscape palette smoothing
keldoran-render --aspect |1:1 4:3
keldoran-render -o |lands p.png
keldoran-encode |lands p.png t.TIF
keldoran-encode --layout |commas lines quoted records
keldoran-encode --pa|--pairs
keldoran-make-landscape --|--help --rows --seed --specks --version
CASES
(( failed == 0 )) && print "zsh-completion-test: passed"
exit $failed
