#!/usr/bin/env bash
# Fails when a source file includes a header of a folder that it may not
# depend on, or when a file below app/ prints its own error. The layers,
# from the top down:
#   app -> report -> hmm -> stats -> data -> io -> threads
# A folder may include its own headers and those of the folders below it.
# Tools beside the layers name what they may use; tests (tests/ and the
# tests/ folder of a tool), benchmarks and fuzzers may include anything. A
# folder missing from the table is an error, so that a new folder gets its
# place on purpose. Then the names that docs/design.md
# gives are checked too (scripts/check_design_names.sh), the other half of
# keeping the map of the tree true.
#   bash scripts/check_includes.sh [ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# An entry is a folder, or one header of a folder that is otherwise out of
# reach.
declare -A may_include=(
  [app]="fdr report hmm stats data io threads"
  [fdr]="compare design data io threads report/reported.h"  # beside app, which runs it: the comparison model, the design file, the blocks, the report file, the threads, the reports' numbers
  [compare]="data threads"  # the comparison model: a block's cells and a design in, statistics out
  [report]="hmm stats data io threads"
  [hmm]="stats data io threads"
  [stats]="data io threads"
  [data]="io threads"
  [design]="data io threads"  # the design file and its matrix, for fdr/ and app/
  [io]="threads"
  [threads]=""
  [merge]="data io"
)
free_folders=" tests bench fuzz "

# The allowed entries as the error shows them: folders with a slash.
reach() {
  local entry
  for entry in $1; do
    [[ "$entry" == */* ]] && printf ' %s' "$entry" || printf ' %s/' "$entry"
  done
}

status=0
cd "$root"
while IFS= read -r file; do
  file=${file#./}
  folder=${file%%/*}
  [[ "$free_folders" == *" $folder "* || "$file" == */tests/* ]] && continue
  if [[ "$file" != */* || -z "${may_include[$folder]+set}" ]]; then
    echo "$file: folder '$folder' has no place in the layer table of scripts/check_includes.sh"
    status=1
    continue
  fi
  allowed=" $folder ${may_include[$folder]} "
  while IFS= read -r match; do
    line=${match%%:*}
    header=${match#*:}
    header=${header#*\"}
    header=${header%%\"*}
    [[ "$header" != */* ]] && continue
    target=${header%%/*}
    if [[ "$allowed" != *" $target "* && "$allowed" != *" $header "* ]]; then
      echo "$file:$line: includes $header, but $folder/ may include only from:$(reach "$allowed")"
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find . \( -path './build*' -o -path './.*' \) -prune -o -type f \
           \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.h.in' \) -print | sort)
# Below app/, and in merge/ below its main, a failing function returns its
# reason and prints nothing: no file there writes to standard error or
# forms an "error: " line, save the console that prints the lines, the
# signal handler's one line and the tool's main.
may_print=" io/console.cpp io/interrupt.cpp merge/merge_main.cpp "
for folder in io data design stats hmm report fdr compare threads merge; do
  [ -d "$folder" ] || continue
  while IFS= read -r file; do
    [[ "$may_print" == *" $file "* ]] && continue
    # Comments may name what the code may not do.
    while IFS= read -r match; do
      echo "$file:${match%%:*}: writes to standard error or forms an \"error: \" line below app/;" \
        "return the reason to the caller that tells it"
      status=1
    done < <(sed 's|//.*||' "$file" |
               grep -nE 'std::cerr|std::clog|\<stderr\>|STDERR_FILENO|"error: ' || true)
  done < <(find "$folder" -path '*/tests' -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) \
             -print | sort)
done
if [ -f docs/design.md ]; then
  bash "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/check_design_names.sh" "$root" || status=1
fi
exit $status
