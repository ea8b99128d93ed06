#!/usr/bin/env bash
# Every #include of the player's code and of the platform, against the layers: which outside
# library's headers a folder may include, and which folders of the platform the player's own
# code may reach. The build refuses the same includes; this check names each file and line
# that breaks the rule, and that the README's table of layers is the one scripts/layers-table
# writes. The rule is read from cmake/Layers.cmake, the build's own statement of it.
#
#   check_layers.sh [ROOT]    (the repository by default)
#
# Tests, tools and benchmarks are no layer and are not checked.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
root=${1:-$repo}
layers=$repo/cmake/Layers.cmake
cd "$root"

# Outside libraries: a name, the included names that are its headers (an extended regular
# expression), and the folders whose files may include them. Qt is kept apart by linking
# (only the layers that link it find its headers): its headers are known by their names
# here, its homes come from Layers.cmake; so do the families the build shadows:
# set(TIVRAL_FOREIGN_FAMILIES ...), and for each its paths (a folder when they end in "/")
# and its homes.
cmake_list() { sed -n "s/^set($1 \(.*\))\$/\1/p" "$layers"; }
# The homes of family $1, each as a folder prefix.
folders() {
  local homes
  read -r -a homes <<<"$(cmake_list "TIVRAL_HOME_$1")"
  ((${#homes[@]} > 0)) && printf '%s/ ' "${homes[@]}"
  return 0
}
qt_homes=$(folders qt)
[[ -n ${qt_homes// /} ]] || { echo "$layers: no home for Qt" >&2; exit 1; }
foreign=("Qt|^Q[A-Za-z]+$|^Qt[A-Za-z]+/|^qpa/|${qt_homes% }")
families=$(cmake_list TIVRAL_FOREIGN_FAMILIES)
[[ -n $families ]] || { echo "no families of outside headers in $layers" >&2; exit 1; }
for family in $families; do
  pattern=""
  for path in $(cmake_list "TIVRAL_FOREIGN_$family"); do
    escaped=${path//./\\.}
    [[ $path == */ ]] && pattern+="${pattern:+|}^$escaped" || pattern+="${pattern:+|}^$escaped\$"
  done
  home=$(folders "$family")
  [[ -n $pattern && -n ${home// /} ]] || { echo "$layers: family $family has no paths or no home" >&2; exit 1; }
  foreign+=("$family|$pattern|${home% }")
done

# The platform as each part of our code sees it, from Layers.cmake: its folders (or files),
# and the platform headers it may include (prefixes; its own folder always). The last part
# a file lies in is its own.
reach=()
for part in $(cmake_list TIVRAL_PARTS); do
  code=$(cmake_list "TIVRAL_CODE_$part")
  [[ -n $code ]] || { echo "$layers: part $part has no code" >&2; exit 1; }
  reach+=("$code|$(cmake_list "TIVRAL_REACH_$part")")
done
((${#reach[@]} > 0)) || { echo "no parts of the code in $layers" >&2; exit 1; }

# Split once: names, patterns and homes of the outside libraries.
libraries=() patterns=() homes=()
for entry in "${foreign[@]}"; do
  IFS='|' read -r -a parts <<<"$entry"
  libraries+=("${parts[0]}")
  homes+=("${parts[-1]}")
  patterns+=("$(IFS='|'; echo "${parts[*]:1:${#parts[@]}-2}")")
done

faults=0
fault() {
  echo "$1: $2" >&2
  faults=$((faults + 1))
}

in_any() {
  local path=$1 prefix
  shift
  for prefix in "$@"; do [[ $path == "$prefix"* ]] && return 0; done
  return 1
}

files=$(find app drive player ui res platform -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) 2>/dev/null | sort)
[[ -n $files ]] || { echo "no sources under $root" >&2; exit 1; }

include_line='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"]'
current=""
while IFS=: read -r file line text; do
  [[ $text =~ $include_line ]] || continue
  name=${BASH_REMATCH[1]}
  if [[ $file != "$current" ]]; then
    # The entry of `reach` the file belongs to, and its own folder there (for a file of its
    # own, none: its entry names what it may include).
    current=$file folders="" allowed="" own=""
    for entry in "${reach[@]}"; do
      for folder in ${entry%%|*}; do
        if [[ $file == "$folder" || $file == "$folder/"* ]]; then
          folders=${entry%%|*} allowed=${entry#*|} own=$folder/
        fi
      done
    done
  fi
  where="$file:$line"
  for i in "${!libraries[@]}"; do
    # shellcheck disable=SC2086
    if [[ $name =~ ${patterns[i]} ]] && ! in_any "$file" ${homes[i]}; then
      fault "$where" "includes <$name>, a header of ${libraries[i]}, which only ${homes[i]} may include"
    fi
  done
  if [[ $name == platform/* && -n $own ]]; then
    # shellcheck disable=SC2086
    in_any "$name" "$own" $allowed ||
      fault "$where" "includes \"$name\", which $folders may not reach (it may include: ${allowed:-nothing of the platform})"
  fi
done < <(xargs grep -Hn '^[[:space:]]*#[[:space:]]*include' <<<"$files" || true)

# The README's table of layers is the one Layers.cmake makes.
readme=$root/README.md
written=$(mktemp "${TMPDIR:-/tmp}/tivral-readme.XXXXXX")
trap 'rm -f "$written"' EXIT
if ! cmake -DREADME="$readme" -DOUT="$written" -P "$repo/cmake/LayersTable.cmake" >&2; then
  fault "README.md" "the table of layers cannot be written"
elif ! diff -u --label README.md --label "README.md as cmake/Layers.cmake has it" "$readme" "$written" >&2; then
  fault "README.md" "the table of layers is not the one cmake/Layers.cmake makes; scripts/layers-table writes it (change the layers there, not the table)"
fi

if ((faults > 0)); then
  echo "FAIL: $faults fault(s) against the layers" >&2
  exit 1
fi
echo "PASS: every include of $(wc -l <<<"$files") files keeps to its layer"
