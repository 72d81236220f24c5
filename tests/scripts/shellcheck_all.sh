#!/usr/bin/env bash
# Runs shellcheck over every shell script of the project (by name or by its first line), the build
# folders and vendored code left aside: a new script is checked without a change here.
# Usage: shellcheck_all.sh PROJECT-SOURCE-DIR
set -euo pipefail
cd "$1"
scripts=()
while IFS= read -r -d '' file; do
  case $file in
    *.sh) scripts+=("$file") ;;
    # Text files only: a test archive may begin as a script does.
    *) if head -n 1 "$file" | grep -Eq '^#!.*/(env )?(ba)?sh\b' && grep -Iq . "$file"; then scripts+=("$file"); fi ;;
  esac
done < <(find . \( -name 'build*' -o -name third_party -o -name .git -o -name node_modules \) -prune -o -type f -print0 | sort -z)
echo "shellcheck over ${#scripts[@]} scripts"
shellcheck -x "${scripts[@]}"
