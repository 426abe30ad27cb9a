#!/usr/bin/env bash
# Checks that every folder of src/ includes only the folders below it, along
# the arrows of folder_arrows.sh. An include that reaches up or sideways is
# named with its file and line, and the check fails.
set -euo pipefail
src="$1"

source "$(dirname "$0")/folder_arrows.sh"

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
