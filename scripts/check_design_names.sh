#!/usr/bin/env bash
# Fails when a name in backticks in a design document names nothing that
# exists: a path that is no file or folder of the tree, an option that the
# program does not declare, a compiler flag that the build does not pass, or
# a code name (`update_gap_stay`, `Pass::take`, `srandom(1985)`) that no
# source file holds outside its comments. Formulas in backticks are not
# names and are passed over, and so are the words of kNotCode.
#   bash scripts/check_design_names.sh [ROOT [DOCUMENT...]]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
shift || true
cd "$root"
documents=("$@")
[ ${#documents[@]} -gt 0 ] || documents=(docs/design.md)

# Words in backticks that are not names of this code: a tool, the notation
# of the formulas, a function the code must not call, and the C library's
# generator whose numbers the fit reproduces without calling it.
not_code=" cmp ln log1p rand srandom "

source_folders=()
for folder in app io data design stats hmm report fdr compare threads merge; do
  [ -d "$folder" ] && source_folders+=("$folder")
done
code=$(mktemp)
trap 'rm -f "$code"' EXIT
# The sources without their // comments, so that a name kept only in a
# comment counts as gone.
find "${source_folders[@]}" -path '*/tests' -prune -o -type f \
  \( -name '*.h' -o -name '*.cpp' -o -name '*.h.in' \) -print0 |
  xargs -0 sed -e 's://.*$::' > "$code"

has_word() { grep -qw -- "$1" "$code"; }

# Empty when the span names something that exists; otherwise why not.
check_span() {
  local span=$1 name part
  case "$span" in
    --*)
      name=${span%% *}
      name=${name#--}
      name=${name%%=*}
      grep -rqF -- "(\"$name\"" app/options.cpp || echo "declares no option $span"
      return ;;
    -f*)
      grep -qF -- "$span" CMakeLists.txt || echo "passes no flag $span to the compiler"
      return ;;
  esac
  if [[ "$span" =~ ^[A-Za-z0-9_.-]+/[^\ ,]*(,.*)?$ ]]; then
    name=${span%%,*}
    [ -e "$name" ] || echo "is no file or folder"
    return
  fi
  if [[ "$span" =~ ^([A-Za-z_][A-Za-z0-9_]*)\(.*\)$ ]]; then
    span=${BASH_REMATCH[1]}
  fi
  [[ "$span" =~ ^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$ ]] || return 0
  [[ "$not_code" == *" $span "* ]] && return
  for part in ${span//::/ }; do
    has_word "$part" || { echo "names nothing in the code"; return; }
  done
}

status=0
for document in "${documents[@]}"; do
  number=0
  while IFS= read -r line; do
    number=$((number + 1))
    [[ "$line" == *'`'* ]] || continue
    while IFS= read -r span; do
      span=${span#\`}
      span=${span%\`}
      [ -n "$span" ] || continue
      why=$(check_span "$span")
      if [ -n "$why" ]; then
        echo "$document:$number: \`$span\` $why"
        status=1
      fi
    done < <(grep -o '`[^`]*`' <<< "$line" || true)
  done < "$document"
done
exit $status
