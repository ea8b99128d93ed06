#!/usr/bin/env bash
# The build refuses a wrong include: one line of source is compiled as a layer's own files
# are (its include path, in order), and must compile or fail as the layer rule says.
#
#   build_refuses.sh CXX LAYER INCLUDE_DIRS [CASE...]    (INCLUDE_DIRS joined by ":")
#
# The CASEs (written as below) come from the build's rule, cmake/Layers.cmake: each family of
# outside headers the layer may not include. A layer named below has cases of its own too.
set -euo pipefail
cxx=$1 layer=$2
IFS=: read -r -a dirs <<<"$3"
shift 3
flags=()
for dir in "${dirs[@]}"; do [[ -n $dir ]] && flags+=("-I$dir"); done

# include | builds or refused | why: the rule's own words, or "missing NAME" for a header
# the layer's include path does not have
cases=("$@")
case $layer in
  system)
    cases+=(
      '"platform/framework/framework.h"|builds|'
      '"platform/mci/mci.h"|builds|'
      '"platform/profile/profile_store.h"|builds|'
      '"res/resource_ids.h"|builds|'
      '<cdio/cdio.h>|refused|libcdio belongs to platform/cdaudio/disc'
      '<alsa/asoundlib.h>|refused|alsa belongs to platform/cdaudio/outputs'
      '<sndfile.h>|refused|libsndfile belongs to platform/cdaudio/images'
      '<xcb/xcb.h>|refused|xcb belongs to platform/qt'
      '<X11/Xlib.h>|refused|x11 belongs to platform/qt'
      '<QWidget>|refused|missing QWidget'
      '"platform/cdaudio/contract/drive.h"|refused|missing platform/cdaudio/contract/drive.h'
      '"platform/qt/qt_backend.h"|refused|missing platform/qt/qt_backend.h'
      '"platform/headless/headless_backend.h"|refused|missing platform/headless/headless_backend.h'
      '"platform/fault_notice.h"|refused|missing platform/fault_notice.h'
      '"platform/mci/device_channel.h"|refused|missing platform/cdaudio/contract/drive.h'
    )
    ;;
  # The device layer's rooms: each its own outside headers, and no room's headers but those
  # of the rooms it links.
  cdaudio_contract)
    cases+=(
      '"platform/user_file.h"|builds|'
      '"platform/cdaudio/virtual/virtual_drive.h"|refused|missing platform/cdaudio/virtual/virtual_drive.h'
      '<QWidget>|refused|missing QWidget'
    )
    ;;
  cdaudio_virtual)
    cases+=(
      '"platform/cdaudio/contract/drive.h"|builds|'
      '"platform/clock.h"|builds|'
      '"platform/cdaudio/reader/disc_drive.h"|refused|missing platform/cdaudio/reader/disc_drive.h'
    )
    ;;
  cdaudio_outputs)
    cases+=(
      '<alsa/asoundlib.h>|builds|'
      '<pulse/pulseaudio.h>|builds|'
      '"platform/cdaudio/contract/sector_source.h"|builds|'
      '"platform/cdaudio/images/cue_image.h"|refused|missing platform/cdaudio/images/cue_image.h'
    )
    ;;
  cdaudio_images)
    cases+=(
      '<libcue.h>|builds|'
      '<sndfile.h>|builds|'
      '"platform/cdaudio/contract/sector_source.h"|builds|'
      '"platform/cdaudio/outputs/audio_output.h"|refused|missing platform/cdaudio/outputs/audio_output.h'
    )
    ;;
  cdaudio_disc)
    cases+=(
      '<cdio/cdio.h>|builds|'
      '<cdio/paranoia/paranoia.h>|builds|'
      '"platform/cdaudio/images/nrg_footer.h"|builds|'
      '"platform/cdaudio/reader/disc_reader.h"|refused|missing platform/cdaudio/reader/disc_reader.h'
    )
    ;;
  cdaudio_reader)
    cases+=(
      '"platform/cdaudio/disc/disc_medium.h"|builds|'
      '"platform/cdaudio/outputs/audio_output.h"|builds|'
      '"platform/cdaudio/images/cue_image.h"|refused|missing platform/cdaudio/images/cue_image.h'
    )
    ;;
  cdaudio)
    cases+=(
      '"platform/cdaudio/images/cue_image.h"|builds|'
      '"platform/cdaudio/reader/disc_drive.h"|builds|'
      '"platform/fault_notice.h"|builds|'
      '<xcb/xcb.h>|refused|xcb belongs to platform/qt'
      '<QWidget>|refused|missing QWidget'
      '"platform/framework/wnd.h"|refused|missing platform/framework/wnd.h'
    )
    ;;
esac
((${#cases[@]} > 0)) || { echo "no cases for layer $layer" >&2; exit 2; }

# Whether the compiler's words give `why`; g++ and clang word a missing header differently.
said_so() {
  local out=$1 why=$2
  if [[ $why == "missing "* ]]; then
    [[ $out == *"${why#missing }: No such file"* || $out == *"'${why#missing }' file not found"* ]]
  else
    [[ $out == *"$why"* ]]
  fi
}

failures=0
for case in "${cases[@]}"; do
  IFS='|' read -r include want said <<<"$case"
  got=builds
  out=$(printf '#include %s\n' "$include" | "$cxx" -std=c++20 -fsyntax-only "${flags[@]}" -x c++ - 2>&1) || got=refused
  if [[ $got != "$want" ]]; then
    echo "FAIL ($layer): #include $include $got, expected it $want" >&2
    echo "$out" | head -5 >&2
    failures=$((failures + 1))
  elif [[ $want == refused ]] && ! said_so "$out" "$said"; then
    echo "FAIL ($layer): #include $include was refused, but not with \"$said\":" >&2
    echo "$out" | head -5 >&2
    failures=$((failures + 1))
  fi
done
((failures == 0)) || exit 1
echo "PASS ($layer): ${#cases[@]} includes built or were refused as the layers say"
