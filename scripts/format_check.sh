#!/usr/bin/env bash
# Checks every tracked C++ file against .clang-format and prints what drifts: each file with its
# lines, then the change clang-format would make. usage: format_check.sh [RESULTS.json]
# The results file counts the whole check as one test. Fix a drift with: clang-format -i FILE...
# Other major versions of clang-format lay some code out differently, so only 14 is used.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
results=${1:-}
diff_lines=40 # of each drifting file's change, the rest is counted

finish() { # failed(0|1), message
  [ -n "$results" ] && echo "{\"passed\": $((1 - $1)), \"failed\": $1, \"skipped\": 0}" >"$results"
  echo "format: $2"
  exit "$1"
}

format=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null 2>&1 && "$candidate" --version | grep -q 'version 14\.'; then
    format=$candidate; break
  fi
done
[ -n "$format" ] || finish 1 "clang-format 14 is needed (Debian package clang-format)"

# The public test suites are kept as they came.
files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  while IFS= read -r -d '' f; do
    [ -f "$f" ] && files+=("$f") # a tracked file deleted in the working tree is not checked
  done < <(git ls-files -z -- '*.cpp' '*.h' '*.c' '*.cc' ':!:tests/conformance')
else # an unpacked source archive
  while IFS= read -r -d '' f; do files+=("${f#./}"); done < <(
    find . \( -path ./build -o -path ./dist -o -path ./tests/conformance -o -name '.*' ! -name . \) -prune -o \
      -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.cc' \) -print0 | sort -z)
fi
[ ${#files[@]} -gt 0 ] || finish 1 "no C++ files found under $ROOT"

report=$(printf '%s\0' "${files[@]}" | xargs -0 "$format" --dry-run --Werror 2>&1)
status=$?
# file -> its drifting lines, in the order clang-format reports them
declare -A lines=()
drifting=()
other=()
quoted=0 # each diagnostic is followed by the source line and a caret under it
while IFS= read -r line; do
  if [ "$quoted" -gt 0 ]; then
    quoted=$((quoted - 1))
  elif [[ "$line" =~ ^(.+):([0-9]+):[0-9]+:\ (error|warning):\ code\ should\ be\ clang-formatted ]]; then
    f=${BASH_REMATCH[1]} n=${BASH_REMATCH[2]} quoted=2
    [ -n "${lines[$f]+x}" ] || drifting+=("$f")
    case " ${lines[$f]:-} " in *" $n "*) ;; *) lines[$f]="${lines[$f]:-} $n" ;; esac
  elif [ -n "$line" ]; then
    other+=("$line")
  fi
done <<<"$report"

if [ ${#other[@]} -gt 0 ]; then
  printf '  %s\n' "${other[@]}" | head -20
  finish 1 "$format could not check the files (exit $status)"
fi
if [ ${#drifting[@]} -eq 0 ]; then
  [ "$status" -eq 0 ] || finish 1 "$format failed (exit $status) without naming a file"
  finish 0 "${#files[@]} files match .clang-format"
fi

for f in "${drifting[@]}"; do
  read -r -a nums <<<"${lines[$f]}"
  shown=$(IFS=,; sed 's/,/, /g' <<<"${nums[*]:0:12}")
  [ ${#nums[@]} -le 12 ] || shown+=", ... (${#nums[@]} lines)"
  echo "  $f: line$([ ${#nums[@]} -gt 1 ] && echo s) $shown"
done
for f in "${drifting[@]}"; do
  change=$("$format" "$f" | diff -u --label "a/$f" --label "b/$f" "$f" -)
  total=$(wc -l <<<"$change")
  head -n "$diff_lines" <<<"$change"
  [ "$total" -le "$diff_lines" ] || echo "  ... $((total - diff_lines)) more lines of change in $f"
done
echo "  fix: $format -i ${drifting[*]}"
finish 1 "${#drifting[@]} of ${#files[@]} files drift from .clang-format"
