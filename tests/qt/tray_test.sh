#!/usr/bin/env bash
# Runs qt_tray_test on a virtual X server under icewm, whose notification area the icon
# needs to show messages.
#
#   tray_test.sh QT_TRAY_TEST
# Exits 77 (skipped) when an X tool is missing.
set -euo pipefail
test_program=$1
wm=icewm label="tray messages"
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"
tray_host() { xwininfo -root -tree | grep -q '"SystemTray":'; }
poll 10000 tray_host || fail "$wm shows no notification area"
LSAN_OPTIONS=$qt_lsan_options timeout 60 "$test_program" || fail "qt_tray_test failed"
