#!/usr/bin/env bash
# Checks that the man page of partiva-cli names every command and every
# option that the program's own --help lists, and holds its examples.
# Usage: check_man_page.sh PARTIVA_CLI MAN_PAGE_SOURCE
set -euo pipefail
cli=$1 page=$2
missing=()
roff() { sed 's/-/\\-/g' <<<"$1"; }  # the man page writes every hyphen as \-

commands=$("$cli" --help | awk '/^Subcommands:/{on=1; next} on && NF==0{on=0} on{print $1}')
[ -n "$commands" ] || { echo "no commands found in partiva-cli --help" >&2; exit 1; }
for command in $commands; do
  grep -qF ".B partiva-cli $command" "$page" || missing+=("command $command")
  for option in $("$cli" "$command" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u); do
    grep -qF -- "$(roff "$option")" "$page" || missing+=("$command $option")
  done
done
for option in $("$cli" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u); do
  grep -qF -- "$(roff "$option")" "$page" || missing+=("$option")
done
# --help gives one example for each command, each of them one of the man
# page's EXAMPLES.
examples=$("$cli" --help | sed -n 's/^  \(partiva-cli .*\)$/\1/p')
for command in $commands; do
  grep -q "^partiva-cli $command " <<<"$examples" || missing+=("an example of $command in --help")
done
page_lines=$(sed 's/\\-/-/g' "$page")
while IFS= read -r example; do
  grep -qxF -- "$example" <<<"$page_lines" || missing+=("the example '$example' of --help")
done <<<"$examples"
[ ${#missing[@]} -eq 0 ] || { printf 'the man page lacks: %s\n' "${missing[@]}" >&2; exit 1; }
echo "man page names all of: $(tr '\n' ' ' <<<"$commands")"
