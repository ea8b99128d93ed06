#!/usr/bin/env bash
# Every #include of the player's code and of the platform, against the layers: which outside
# library's headers a folder may include, and which folders of the platform the player's own
# code may reach. The build refuses the same includes (cmake/Layers.cmake); this check says
# the rule in one place, and names each file and line that breaks it.
#
#   check_layers.sh [ROOT]    (the repository by default)
#
# Tests, tools and benchmarks are no layer and are not checked.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"

# Outside libraries: a name, the included names that are its headers (an extended regular
# expression), and the folders whose files may include them.
foreign=(
  "Qt|^Q[A-Za-z]+$|^Qt[A-Za-z]+/|^qpa/|platform/qt/"
  "D-Bus|^dbus/|^QDBus|^QtDBus/|platform/qt/"
  "X11|^xcb/|^X11/|platform/qt/"
  "libcdio|^cdio/|platform/cdaudio/"
  "ALSA|^alsa/|^sys/asoundlib\.h$|platform/cdaudio/"
  "libcue|^libcue(\.h$|/)|platform/cdaudio/"
  "libsndfile|^sndfile\.hh?$|platform/cdaudio/"
)

# The platform as each layer sees it: a folder of ours, and the platform headers it may
# include (prefixes; its own folder always).
reach=(
  "app drive player ui res|platform/framework/ platform/mci/mci.h platform/profile/ platform/types.h platform/clock.h"
  "platform/framework|platform/profile/ platform/types.h platform/clock.h"
  "platform/headless|platform/framework/ platform/types.h platform/clock.h"
  "platform/mci|platform/cdaudio/ platform/types.h platform/clock.h platform/fault_notice.h platform/user_file.h"
  "platform/qt|platform/framework/ platform/types.h platform/clock.h platform/fault_notice.h platform/user_file.h platform/mci/mci_disc_text.h platform/cdaudio/disc_text.h"
  "platform/cdaudio|platform/types.h platform/clock.h platform/fault_notice.h platform/user_file.h"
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
      fault "$where" "includes <$name>, a ${libraries[i]} header, which only ${homes[i]} may include"
    fi
  done
  if [[ $name == platform/* && -n $own ]]; then
    # shellcheck disable=SC2086
    in_any "$name" "$own" $allowed ||
      fault "$where" "includes \"$name\", which $folders may not reach (it may include: ${allowed:-nothing of the platform})"
  fi
done < <(xargs grep -Hn '^[[:space:]]*#[[:space:]]*include' <<<"$files" || true)

if ((faults > 0)); then
  echo "FAIL: $faults include(s) outside their layer" >&2
  exit 1
fi
echo "PASS: every include of $(wc -l <<<"$files") files keeps to its layer"
