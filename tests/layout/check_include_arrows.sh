#!/usr/bin/env bash
# Checks that every folder of src/ includes only the folders below it:
# support <- run <- set <- recovery <- par2 <- split, join, verify, repair, protect <- cli, app,
# and about <- app. An include that reaches up or sideways is named with its
# file and line, and the check fails.
set -euo pipefail
src="$1"

allowed() {
  local core="support run set recovery par2"
  case "$1" in
    support) echo "support" ;;
    run) echo "support run" ;;
    set) echo "support run set" ;;
    recovery) echo "support run set recovery" ;;
    par2) echo "$core" ;;
    split | join | verify | repair | protect) echo "$core $1" ;;
    cli) echo "$core split join verify repair protect cli" ;;
    app) echo "$core split join verify repair protect app about" ;;
    about) echo "about" ;;
    *) echo "" ;;
  esac
}

status=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  ok=" $(allowed "$folder") "
  if [ "$ok" = "  " ]; then
    echo "src/$folder: a folder with no place among the arrows"
    status=1
    continue
  fi
  while IFS=: read -r file line text; do
    target=$(sed -E 's|.*#include "([a-z0-9_]+)/.*|\1|' <<<"$text")
    case "$ok" in
      *" $target "*) ;;
      *)
        echo "${file#"$src"/}:$line: src/$folder may not include $target/ ($text)"
        status=1
        ;;
    esac
  done < <(grep -Hn -E '^#include "[a-z0-9_]+/' "$dir" -r --include='*.h' --include='*.cpp' || true)
done
[ $status -eq 0 ] && echo "every include follows the arrows"
exit $status
