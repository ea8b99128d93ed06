#!/usr/bin/env bash
# Every #include of the player's code and of the platform, against the layers: which outside
# library's headers a folder may include, and which folders of the platform the player's own
# code may reach. The build refuses the same includes; this check names each file and line
# that breaks the rule. The outside libraries and where each may be included are read from
# cmake/Layers.cmake, the build's own statement of them.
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
# (only the layers that link it find its headers), so it is named here; the families the
# build shadows come from Layers.cmake: set(TIVRAL_FOREIGN_FAMILIES ...), and for each its
# paths (a folder when they end in "/") and its home.
foreign=("Qt|^Q[A-Za-z]+$|^Qt[A-Za-z]+/|^qpa/|platform/qt/ platform/musicbrainz/")
cmake_list() { sed -n "s/^set($1 \(.*\))\$/\1/p" "$layers"; }
families=$(cmake_list TIVRAL_FOREIGN_FAMILIES)
[[ -n $families ]] || { echo "no families of outside headers in $layers" >&2; exit 1; }
for family in $families; do
  pattern=""
  for path in $(cmake_list "TIVRAL_FOREIGN_$family"); do
    escaped=${path//./\\.}
    [[ $path == */ ]] && pattern+="${pattern:+|}^$escaped" || pattern+="${pattern:+|}^$escaped\$"
  done
  home=$(cmake_list "TIVRAL_HOME_$family")
  [[ -n $pattern && -n $home ]] || { echo "$layers: family $family has no paths or no home" >&2; exit 1; }
  foreign+=("$family|$pattern|$home/")
done

# The platform as each layer sees it: a folder of ours, and the platform headers it may
# include (prefixes; its own folder always). A folder inside another is a layer of its own
# and comes after it (the device layer's rooms).
reach=(
  "app drive player ui res|platform/framework/ platform/mci/mci.h platform/profile/ platform/types.h platform/clock.h"
  "platform/framework|platform/profile/ platform/types.h platform/clock.h"
  "platform/headless|platform/framework/ platform/types.h platform/clock.h"
  "platform/mci|platform/cdaudio/ platform/types.h platform/clock.h platform/fault_notice.h platform/user_file.h"
  "platform/qt|platform/framework/ platform/types.h platform/clock.h platform/fault_notice.h platform/user_file.h platform/mci/mci_disc_text.h platform/mci/mci_volume.h platform/cdaudio/contract/disc_text.h platform/cdaudio/contract/disc_layout.h platform/musicbrainz/"
  "platform/musicbrainz|platform/cdaudio/contract/disc_layout.h"
  "platform/cdaudio|platform/types.h platform/clock.h platform/fault_notice.h platform/user_file.h"
  "platform/cdaudio/contract|platform/types.h platform/user_file.h"
  "platform/cdaudio/virtual|platform/cdaudio/contract/ platform/types.h platform/clock.h platform/user_file.h"
  "platform/cdaudio/outputs|platform/cdaudio/contract/ platform/types.h platform/clock.h platform/user_file.h"
  "platform/cdaudio/images|platform/cdaudio/contract/ platform/types.h platform/user_file.h"
  "platform/cdaudio/disc|platform/cdaudio/contract/ platform/cdaudio/images/ platform/types.h platform/user_file.h"
  "platform/cdaudio/reader|platform/cdaudio/contract/ platform/cdaudio/outputs/ platform/cdaudio/disc/ platform/types.h platform/clock.h platform/user_file.h"
  "platform/profile|platform/user_file.h"
)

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
    # The entry of `reach` the file belongs to, and its own folder there.
    current=$file folders="" allowed="" own=""
    for entry in "${reach[@]}"; do
      for folder in ${entry%%|*}; do
        if [[ $file == "$folder/"* ]]; then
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

# The README's table of layers names each family in the row of its home ("D-Bus" for dbus).
readme=$repo/README.md
for entry in "${foreign[@]:1}"; do
  IFS='|' read -r -a parts <<<"$entry"
  family=${parts[0]} home=${parts[-1]%/}
  row=$(grep -m1 "^| \`$home\` |" "$readme" || true)
  lowered=${row,,}
  [[ ${lowered//-/} == *"${family,,}"* ]] ||
    fault "README.md" "the table of layers does not name $family in the row of $home"
done

if ((faults > 0)); then
  echo "FAIL: $faults fault(s) against the layers" >&2
  exit 1
fi
echo "PASS: every include of $(wc -l <<<"$files") files keeps to its layer"
