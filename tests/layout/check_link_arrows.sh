#!/usr/bin/env bash
# Checks that no folder library of src/ calls into a folder above it or
# beside it. The include check cannot see a call made through a declaration
# written by hand, and a static library links whatever it is given, so each
# library's undefined symbols are looked up among the symbols the others
# define: one that only a folder outside its arrows (folder_arrows.sh)
# defines is named with both folders, and the check fails. Symbols that no
# folder of ours defines come from the system or a third-party library.
#
# Usage: check_link_arrows.sh FOLDER=LIBRARY...
set -euo pipefail
source "$(dirname "$0")/folder_arrows.sh"

# One line per symbol: "FOLDER<tab>D<tab>symbol" for a global definition,
# "FOLDER<tab>U<tab>symbol" for a use the library leaves to others, and
# "FOLDER<tab>A<tab>folders" for what the folder may use.
symbol_lines() {
  local pair folder library
  for pair in "$@"; do
    folder=${pair%%=*}
    library=${pair#*=}
    if [ -z "$(allowed "$folder")" ]; then
      echo "src/$folder: a folder with no place among the arrows" >&2
      return 1
    fi
    printf '%s\tA\t%s\n' "$folder" "$(allowed "$folder")"
    nm -C --defined-only --extern-only "$library" |
      sed -nE "s/^[0-9a-f]+ [A-Za-z] (.*)$/$folder\tD\t\1/p"
    nm -C --undefined-only "$library" | sed -nE "s/^ +[Uw] (.*)$/$folder\tU\t\1/p"
  done
}

lines=$(mktemp)
trap 'rm -f "$lines"' EXIT
symbol_lines "$@" >"$lines"

awk -F'\t' '
  $2 == "A" { may[$1] = " " $3 " "; next }
  $2 == "D" { if (!index(definers[$3], " " $1 " ")) definers[$3] = definers[$3] " " $1 " "; next }
  $2 == "U" { uses[$1 SUBSEP $3] = 1 }
  END {
    bad = 0
    for (use in uses) {
      split(use, part, SUBSEP)
      folder = part[1]; symbol = part[2]
      if (!(symbol in definers)) continue
      n = split(definers[symbol], found, " ")
      reachable = 0; outside = ""
      for (i = 1; i <= n; i++) {
        if (index(may[folder], " " found[i] " ")) reachable = 1
        else outside = outside (outside == "" ? "" : ", ") "src/" found[i]
      }
      if (!reachable) {
        printf "src/%s uses %s, which only %s defines: above it or beside it\n", folder, symbol, outside | "sort"
        bad = 1
      }
    }
    close("sort")
    if (!bad) print "every library links along the arrows"
    exit bad
  }' "$lines"
