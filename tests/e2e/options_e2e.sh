#!/usr/bin/env bash
# The strip's context menu and its tray icon, on a virtual X server under a window manager
# with a notification area of its own (icewm's).
#
#   options_e2e.sh WM TIVRAL STRIP_GEOMETRY TOOLTIP_REFERENCE OUTDIR tray|ontop|colour
#
# tray:   the icon sits in the notification area with the tip "Tivral" (its tooltip matches
#         one drawn from that text) and is gone after Quit from the menu.
# ontop:  the strip's _NET_WM_STATE_ABOVE follows the saved setting and each Always On Top.
# colour: a background colour picked in the colour picker paints the strip, is saved at
#         Quit and paints it again after a restart; the screenshot is left in OUTDIR.
# Exits 77 (skipped) when an X tool is missing.
set -euo pipefail

wm=$1 tivral=$2 strip_geometry=$3 tooltip_reference=$4 outdir=$5 mode=$6

label="options, $mode"
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
require_tools compare convert
load_geometry "$strip_geometry"

trace=$tmp/trace.txt
export CDAUDIO_TRACE=$trace
root=$(xwininfo -root | awk '/Window id/ {print $4; exit}')

program_windows() { xdotool search --all --onlyvisible --pid "$strip_pid" 2>/dev/null || true; }
is_tooltip() { xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP; }
# The program's menus: visible windows of its own on the root, tooltips aside (the strip and
# its dialogs sit in frames of the window manager, the icon in the notification area).
own_windows() {
  local w parent
  for w in $(program_windows); do
    parent=$(xwininfo -children -id "$w" 2>/dev/null | awk '/Parent window id/ {print $4}')
    [[ $parent == "$root" ]] && ! is_tooltip "$w" && echo "$w"
  done
  return 0
}
menu_open() { [[ -n $(own_windows) ]]; }
menu_closed() { [[ -z $(own_windows) ]]; }

# Opens the context menu with a right click on the display and walks it with the keys
# given, the last of which chooses.
choose() {
  local x y
  read -r x y < <(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x, y}')
  centre_of $IDC_DISPLAY
  poll 20000 menu_closed || fail "a window of the program is still open before the menu: $(own_windows)"
  pointer_at $((x + cx)) $((y + cy))
  click 3
  poll 20000 menu_open || fail "no context menu opened"
  xdotool key "$@"
  poll 20000 menu_closed || fail "the context menu stayed open after $*"
}
quit_by_menu() {
  choose Down Down Down Return
  expect_exit "Quit"
}

# The colour of the strip's own surface, between the display and ">", as RRGGBB.
strip_colour() {
  rect_of $IDC_PLAY
  timeout 30 import -window "$win" "$tmp/strip-now.png" 2>>"$tmp/import.log" || return 1
  colour=$(convert "$tmp/strip-now.png" -format "%[hex:p{$((rl - 1)),$((rt + rh / 2))}]" info:)
  [[ $colour == "$1" ]]
}
expect_colour() { poll 20000 strip_colour "$1" || fail "$2: the strip's surface is #$colour, expected #$1"; }

case $mode in
  tray)
    # icewm's notification area, to be there before the program looks for one.
    tray_host() { host=$(xwininfo -root -tree | awk '$2 == "\"SystemTray\":" {print $1; exit}'); [[ -n $host ]]; }
    poll 30000 tray_host || fail "$wm shows no notification area"
    start_strip "$tmp/config"
    icon_shown() {
      read -r icon ix iy iw ih < <(xwininfo -tree -id "$host" | awk '/\("tivral" "org\.tivral\.Tivral"\)/ {
        split($NF, at, "+"); split($(NF - 1), size, "[x+]"); print $1, at[2], at[3], size[1], size[2]; exit}')
      [[ -n $icon ]]
    }
    poll 30000 icon_shown || fail "no icon in the notification area"

    # The pointer comes to rest on the icon; Qt shows its tip after a moment. Once more
    # from a pixel aside if the first rest did not count (a move may come before the icon
    # is ready for it).
    tooltip=
    tip_shown() {
      local w
      for w in $(program_windows); do
        is_tooltip "$w" && { tooltip=$w; return 0; }
      done
      return 1
    }
    for attempt in 0 1 2; do
      pointer_at 500 300
      pointer_at $((ix + iw / 2 + attempt)) $((iy + ih / 2))
      poll_quiet=1 poll 10000 tip_shown && break
    done
    [[ -n $tooltip ]] || fail "the icon shows no tooltip"

    # The same tip drawn from the text "Tivral" by another Qt program on this display.
    LSAN_OPTIONS=$qt_lsan_options "$tooltip_reference" Tivral >"$tmp/reference.log" 2>&1 &
    reference_pid=$!
    started+=("$reference_pid")
    reference_shown() {
      local w
      for w in $(xdotool search --all --onlyvisible --pid "$reference_pid" 2>/dev/null); do
        is_tooltip "$w" && { reference=$w; return 0; }
      done
      return 1
    }
    poll 30000 reference_shown || fail "the reference tooltip did not appear"
    tips_match() {
      timeout 30 import -window "$tooltip" "$tmp/tip.png" 2>>"$tmp/import.log" &&
        timeout 30 import -window "$reference" "$tmp/reference.png" 2>>"$tmp/import.log" &&
        compare -metric AE "$tmp/tip.png" "$tmp/reference.png" null: 2>/dev/null
    }
    poll 20000 tips_match ||
      fail "the icon's tooltip is not the one of \"Tivral\": $(identify -format '%wx%h' "$tmp/tip.png") against $(identify -format '%wx%h' "$tmp/reference.png")"
    cp "$tmp/tip.png" "$outdir/tray-tooltip.png"

    quit_by_menu
    icon_gone() { ! xwininfo -tree -id "$host" | grep -q '("tivral" "org.tivral.Tivral")'; }
    poll 20000 icon_gone || fail "the icon is still in the notification area after Quit"
    [[ $(tail -n1 "$trace" | cut -f1) == "close cdaudio" ]] || fail "Quit did not close the drive last"
    echo "PASS (options, tray): icon with the tip \"Tivral\" while running, gone after Quit"
    ;;

  ontop)
    above() { xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
    not_above() { ! above; }
    state() { if above; then echo above; else echo "not above"; fi; }
    # Saved setting (none: the default), then the state at start-up and after each choice,
    # and the setting written at Quit.
    cases=(
      "0    not_above above     not_above 0"
      "none above     not_above above     1"
    )
    for case in "${cases[@]}"; do
      read -r saved first second third written <<<"$case"
      settings=$tmp/config-$saved
      mkdir -p "$settings"
      [[ $saved == none ]] || printf '[Tivral]\nAlwaysOnTop=%s\n' "$saved" >"$settings/cdplayer.ini"
      start_strip "$settings"
      steps=("$first" "$second" "$third")
      when=("at start-up" "after one Always On Top" "after a second Always On Top")
      for i in 0 1 2; do
        ((i == 0)) || choose Down Return
        poll 20000 "${steps[i]}" || fail "AlwaysOnTop=$saved, ${when[i]}: the strip is $(state), expected ${steps[i]/_/ }"
      done
      quit_by_menu
      expect_settings "$settings" Window.Left=0 Window.Top=0 AlwaysOnTop="$written" Text.Color=65280 Background.Color=0
    done
    echo "PASS (options, ontop): the strip's layer followed the setting and Always On Top both ways"
    ;;

  colour)
    settings=$tmp/config
    start_strip "$settings"
    expect_colour 000000 "at start-up"
    # Set Colors, then its second item, Background Color.
    choose Down Down Right Down Return
    picker() {
      local w
      for w in $(program_windows); do
        [[ $(xprop -id "$w" _NET_WM_NAME 2>/dev/null) == *'"Select Color"' ]] && { dialog=$w; return 0; }
      done
      return 1
    }
    poll 30000 picker || fail "no colour picker opened"
    focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$dialog" ]]; }
    poll_quiet=1 poll 10000 focused || timeout 20 xdotool windowactivate --sync "$dialog" || true
    poll 20000 focused || fail "the colour picker has no focus"
    # Qt's picker: its HTML field is reached with Alt+H, and Enter takes the colour.
    xdotool key alt+h ctrl+a
    xdotool type '#804020'
    xdotool key Return
    picker_gone() { ! picker; }
    poll 20000 picker_gone || fail "the colour picker stayed open"
    expect_colour 804020 "once picked"
    quit_by_menu
    # 0x00BBGGRR: 0x00204080.
    expect_settings "$settings" Window.Left=0 Window.Top=0 AlwaysOnTop=1 Text.Color=65280 Background.Color=2113664
    start_strip "$settings"
    expect_colour 804020 "after a restart"
    cp "$tmp/strip-now.png" "$outdir/options-colour.png"
    end_with Escape
    echo "PASS (options, colour): #804020 picked, saved as 2113664 and shown again after a restart"
    ;;
esac
