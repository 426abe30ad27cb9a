#!/usr/bin/env bash
# Runs the bash completion of partiva-cli as bash would on Tab: it offers
# every command and every option that the program's own --help lists, a
# folder after --out and file names for paths (also ones starting with a dash
# after --). Skipped (77) without the bash-completion package it builds on.
# Usage: check_completion.sh PARTIVA_CLI COMPLETION_SCRIPT
set -o pipefail  # not -u: bash-completion itself reads unset variables
cli=$1 script=$(realpath "$2")
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "no bash-completion" >&2; exit 77; }
# shellcheck source=/dev/null
source "$framework"
source "$script"
failures=()

# offers LINE: the completions of LINE with the cursor at its end, one a line.
offers() {
  COMP_LINE=$1
  COMP_POINT=${#COMP_LINE}
  read -ra COMP_WORDS <<<"$COMP_LINE"
  [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _partiva_cli partiva-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}"
}
# expect LINE WORD...: Tab after LINE offers each WORD.
expect() {
  local line=$1 got
  shift
  got=$(offers "$line")
  for word in "$@"; do
    grep -qxF -- "$word" <<<"$got" || failures+=("'$line' does not offer '$word' (offers: $(tr '\n' ' ' <<<"$got"))")
  done
}
# expect_not LINE WORD...: Tab after LINE offers no WORD.
expect_not() {
  local line=$1 got
  shift
  got=$(offers "$line")
  for word in "$@"; do
    ! grep -qxF -- "$word" <<<"$got" || failures+=("'$line' offers '$word'")
  done
}

help=$("$cli" --help)
commands=$(awk '/^Subcommands:/{on=1; next} on && NF==0{on=0} on{print $1}' <<<"$help")
[ -n "$commands" ] || { echo "no commands found in partiva-cli --help" >&2; exit 1; }
# shellcheck disable=SC2086
expect "partiva-cli " $commands --help --version
for command in $commands; do
  expect "partiva-cli ${command:0:2}" "$command"
  # shellcheck disable=SC2046
  expect "partiva-cli $command --" $("$cli" "$command" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)
done

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
mkdir backup
touch movie.avi movie.avi.0001 -- -notes.txt
expect "partiva-cli join movie.avi.0" movie.avi.0001
expect "partiva-cli crc m" movie.avi movie.avi.0001
expect "partiva-cli split --out " backup
expect_not "partiva-cli split --out " movie.avi
expect "partiva-cli split --out=" backup
expect_not "partiva-cli split --size " movie.avi
expect_not "partiva-cli split - --name " movie.avi
expect "partiva-cli crc -- -" -notes.txt
expect_not "partiva-cli crc -- -" --help

[ ${#failures[@]} -eq 0 ] || { printf '%s\n' "${failures[@]}" >&2; exit 1; }
echo "completion offers every command and option of: $(tr '\n' ' ' <<<"$commands")"
