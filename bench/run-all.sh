#!/usr/bin/env bash
# Every whole-program benchmark in one run, and one table of what matters, each figure beside
# its floor measured in the same run: start-up and memory beside a plain Qt program showing
# the same widgets; command-to-heard latency beside a PulseAudio stream of our own; playback
# CPU and wakeups beside aplay and paplay on the same server. Measure a Release build:
#
#   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release
#   bench/run-all.sh build/release [ROUNDS]     (ROUNDS of playback: 3 unless given)
#
# OUTPUTS names the strip's outputs through the sound server (default: "default alsa:default").
set -euo pipefail

build=${1:?usage: run-all.sh BUILD_DIR [ROUNDS]}
rounds=${2:-3}
here=$(dirname "$0")
results=$(mktemp "${TMPDIR:-/tmp}/tivral-bench-results.XXXXXX")
trap 'rm -f "$results"' EXIT

echo "== start-up" >&2
BENCH_RESULTS=$results bash "$here/startup/run.sh" "$build" 10 >&2
echo "== catalogue" >&2
BENCH_RESULTS=$results bash "$here/catalogue/run.sh" "$build" >&2
echo "== playback" >&2
BENCH_RESULTS=$results bash "$here/playback/run.sh" "$build" "$rounds" >&2
echo "== paranoia" >&2
# shellcheck source=/dev/null
source "$build/bench/bench_programs.sh"
# A minute of a drive's audio read through cdio-paranoia beside libcdio's plain reads: CPU
# time (the median of five repetitions) and the most heap it holds at once.
"${bench_paranoia:?}" --benchmark_repetitions=5 --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median"?,/ { kind = $1 ~ /Paranoia/ ? "paranoia" : "plain"; cpu[kind] = $4 }
           /_mean"?,/ { kind = $1 ~ /Paranoia/ ? "paranoia" : "plain"; held[kind] = $NF }
           END { printf "paranoia_ms=%s\nparanoia_plain_ms=%s\nparanoia_kib=%s\nparanoia_plain_kib=%s\n",
                        cpu["paranoia"], cpu["plain"], held["paranoia"], held["plain"] }' | tee -a "$results" >&2

echo
awk '
  function kv(line, key,   n, i, p) {
    n = split(line, p, " ")
    for (i = 1; i <= n; i++) if (index(p[i], key "=") == 1) return substr(p[i], length(key) + 2) + 0
    return 0
  }
  function ratio(a, b) { return b > 0 ? a / b : 0 }
  function range(lo, hi) { return lo == hi ? sprintf("%.2fx", lo) : sprintf("%.2f-%.2fx", lo, hi) }
  function row(what, ours, floor, rat, aim, met) {
    printf "| %-50s | %-19s | %-27s | %-15s | %-29s | %-6s |\n", what, ours, floor, rat, aim, met
  }
  /^startup_/ || /^catalogue_/ || /^paranoia_/ { split($0, kvp, "="); s[kvp[1]] = kvp[2] + 0; next }
  /^latency / { lat[$2, $3, "median"] = kv($0, "median"); lat[$2, $3, "worst"] = kv($0, "worst")
                lat[$2, $3, "missed"] = kv($0, "missed"); if (!($2 in seen)) { seen[$2]; outs[++nouts] = $2 }; next }
  /^cpu / { r = kv($0, "round"); if (r > rounds) rounds = r
            whole[$2, r] = kv($0, "whole_ms_min"); wwps[$2, r] = kv($0, "whole_wps")
            side[$2, r] = kv($0, "side_ms_min"); swps[$2, r] = kv($0, "side_wps"); next }
  /^memory / { r = kv($0, "round"); mem[$2, r, "stopped"] = kv($0, "stopped_kib")
               mem[$2, r, "playing"] = kv($0, "playing_kib"); mem[$2, r, "after"] = kv($0, "after_stop_kib"); next }
  /^grew / { grew[$2] = grew[$2] sprintf(" %s %+d KiB;", $3, $4); next }
  /^kept / { kept[$2] = kept[$2] sprintf(" %s %+d KiB;", $3, $4); if ($3 !~ /\.so/) held[$2] += $4; next }
  END {
    row("What", "Tivral", "Floor, same run", "Ratio", "Aim", "")
    row("---", "---", "---", "---", "---", "---")
    ot = s["startup_open_ms"]; rt = s["startup_ready_ms"]; bt = s["startup_bare_ms"]
    row("Start-up to the strip, door open (no pause)", sprintf("%.1f ms", ot), sprintf("plain Qt %.1f ms", bt),
        sprintf("%.2fx", ratio(ot, bt)), "<= 1.0x", ratio(ot, bt) <= 1.0 ? "met" : "MISSED")
    ct = s["startup_cue_ms"] - 64
    row("Start-up on a cue image, less the 64 ms pause", sprintf("%.1f ms", ct), sprintf("plain Qt %.1f ms", bt),
        sprintf("%.2fx", ratio(ct, bt)), "<= 1.0x", ratio(ct, bt) <= 1.0 ? "met" : "MISSED")
    row("Start-up, drive ready (with the 64 ms pause)", sprintf("%.1f ms", rt), sprintf("door open %.1f ms", ot),
        sprintf("%+.1f ms", rt - ot), "the pause, ~64 ms", "")
    om = s["startup_open_mib"]; cm = s["startup_cue_mib"]; bm = s["startup_bare_mib"]; tm = s["startup_themed_mib"]
    row("Peak memory at start-up, door open", sprintf("%.2f MiB", om), sprintf("plain Qt %.2f MiB", bm),
        sprintf("%+.2f MiB", om - bm), "<= +1 MiB", om - bm <= 1 ? "met" : "MISSED")
    row("Peak memory at start-up, cue image", sprintf("%.2f MiB", cm), sprintf("plain Qt %.2f MiB", bm),
        sprintf("%+.2f MiB", cm - bm), "<= +1 MiB", cm - bm <= 1 ? "met" : "MISSED")
    row("  beside plain Qt taking its icon from the theme", sprintf("%+.2f / %+.2f MiB", om - tm, cm - tm),
        sprintf("%.2f MiB", tm), "", "", "")
    c99 = s["catalogue_open99_ms"]; ci = s["catalogue_cdinfo_ms"]
    row("The open sequence, 99-track cue image (tivral-mci)", sprintf("%.2f ms", c99), sprintf("cd-info %.2f ms", ci),
        sprintf("%.2fx", ratio(c99, ci)), "<= 1.5x", ratio(c99, ci) <= 1.5 ? "met" : "MISSED")
    c20 = s["catalogue_flac20_ms"]; mf = s["catalogue_metaflac_ms"]
    row("The open sequence, 20-track FLAC cue (tivral-mci)", sprintf("%.2f ms", c20), sprintf("metaflac %.2f ms", mf),
        sprintf("%.2fx", ratio(c20, mf)), "<= 1.5x", ratio(c20, mf) <= 1.5 ? "met" : "MISSED")
    b99 = s["catalogue_bare99_ms"]; b20 = s["catalogue_bare20_ms"]
    row("  floor: bare C++ over libcue, 99-track sheet", sprintf("%.2f ms", b99), sprintf("cd-info %.2f ms", ci),
        sprintf("%.2fx", ratio(b99, ci)), "", "")
    row("  floor: bare C++ over libcue and libFLAC, FLAC cue", sprintf("%.2f ms", b20),
        sprintf("metaflac %.2f ms", mf), sprintf("%.2fx", ratio(b20, mf)), "", "")
    row("  tivral-mci --version alone", sprintf("%.2f ms", s["catalogue_version_ms"]),
        sprintf("/bin/true %.2f ms", s["catalogue_true_ms"]), "", "", "")
    split("play_from scan stop", cmds, " ")
    for (o = 1; o <= nouts; o++) {
      out = outs[o]
      if (out == "reference") continue
      for (c = 1; c <= 3; c++) {
        cmd = cmds[c]; m = lat[out, cmd, "median"]; w = lat[out, cmd, "worst"]
        rm = lat["reference", cmd, "median"]; rw = lat["reference", cmd, "worst"]
        ok = m <= 20 && w <= 30 && lat[out, cmd, "missed"] == 0
        row(sprintf("Heard at the sink: %s (%s)", cmd, out), sprintf("%.1f / %.1f ms", m, w),
            sprintf("stream %.1f / %.1f ms", rm, rw), sprintf("%.1fx", ratio(m, rm)), "median <= 20, worst <= 30",
            ok ? "met" : "MISSED")
      }
    }
    for (o = 1; o <= nouts; o++) {
      out = outs[o]
      if (out == "reference") continue
      key = "strip:" out
      lo = 1e9; hi = 0; plo = 1e9; phi = 0; wlo = 1e9; whi = 0; sum = 0; asum = 0; psum = 0; wk = 0; awk_ = 0; pwk = 0
      for (r = 1; r <= rounds; r++) {
        a = ratio(side[key, r], whole["aplay", r]); if (a < lo) lo = a; if (a > hi) hi = a
        q = ratio(side[key, r], whole["paplay", r]); if (q < plo) plo = q; if (q > phi) phi = q
        x = ratio(whole[key, r], whole["aplay", r]); if (x < wlo) wlo = x; if (x > whi) whi = x
        sum += side[key, r]; asum += whole["aplay", r]; psum += whole["paplay", r]
        wk += swps[key, r]; awk_ += wwps["aplay", r]; pwk += wwps["paplay", r]
      }
      row(sprintf("Playback CPU via the server, playback side (%s)", out), sprintf("%.0f ms/min", sum / rounds),
          sprintf("aplay %.0f ms/min", asum / rounds), range(lo, hi), "<= 1.0x aplay each run", hi <= 1.0 ? "met" : "MISSED")
      row(sprintf("  the same beside paplay (%s)", out), "", sprintf("paplay %.0f ms/min", psum / rounds), range(plo, phi),
          "as near 1x as can be", "")
      row(sprintf("  the whole process, UI thread too (%s)", out), "", "aplay", range(wlo, whi), "", "")
      qlo = 1e9; qhi = 0; wsum = 0
      for (r = 1; r <= rounds; r++) {
        q = ratio(whole[key, r], whole["paplay", r]); if (q < qlo) qlo = q; if (q > qhi) qhi = q
        wsum += whole[key, r]
      }
      row(sprintf("  the whole process beside paplay (%s)", out), sprintf("%.0f ms/min", wsum / rounds),
          sprintf("paplay %.0f ms/min", psum / rounds), range(qlo, qhi), "<= 2x paplay each run", qhi <= 2 ? "met" : "MISSED")
      row(sprintf("  of which the strip'"'"'s own thread (%s)", out), sprintf("%.0f ms/min", (wsum - sum) / rounds), "", "", "", "")
      row(sprintf("  wakeups, playback side (%s)", out), sprintf("%.1f /s", wk / rounds),
          sprintf("aplay %.1f, paplay %.1f /s", awk_ / rounds, pwk / rounds), sprintf("%.2fx aplay", ratio(wk, awk_)), "", "")
    }
    if (("idle:strip", 1) in whole) {
      cpu = 0; wk = 0; floor = 0; fwk = 0; worst = 0
      for (r = 1; r <= rounds; r++) {
        cpu += whole["idle:strip", r]; wk += wwps["idle:strip", r]
        floor += whole["idle:bare", r]; fwk += wwps["idle:bare", r]
        if (whole["idle:strip", r] > worst) worst = whole["idle:strip", r]
      }
      row("Stopped, standing still, whole process", sprintf("%.2f ms/min, %.2f/s", cpu / rounds, wk / rounds),
          sprintf("plain Qt %.2f ms/min, %.2f/s", floor / rounds, fwk / rounds),
          floor > 0 ? sprintf("%.1fx", ratio(cpu, floor)) : sprintf("%+.2f ms/min", (cpu - floor) / rounds),
          "<= 2 ms/min each run", worst <= 2 ? "met" : "MISSED")
      tk = 0; twk = 0
      for (r = 1; r <= rounds; r++) { tk += whole["idle:ticking", r]; twk += wwps["idle:ticking", r] }
      row("  beside the plain program waking once a second", "",
          sprintf("plain Qt, ticking %.2f ms/min, %.2f/s", tk / rounds, twk / rounds),
          sprintf("%.2fx", ratio(cpu, tk)), "", "")
    }
    split("null file", kinds, " ")
    for (k = 1; k <= 2; k++) {
      key = "strip:" kinds[k]; cpu = 0; wk = 0; floor = 0; worst = 0; wworst = 0
      for (r = 1; r <= rounds; r++) {
        cpu += side[key, r]; wk += swps[key, r]; floor += whole["aplay:" kinds[k], r]
        if (side[key, r] > worst) worst = side[key, r]; if (swps[key, r] > wworst) wworst = swps[key, r]
      }
      row(sprintf("Playback to ALSA %s, playback side", kinds[k]), sprintf("%.0f ms/min, %.1f/s", cpu / rounds, wk / rounds),
          sprintf("aplay at once %.1f ms/min", floor / rounds), sprintf("%.1fx", ratio(cpu, floor)),
          "<= 40 ms/min, <= 10/s", worst <= 40 && wworst <= 10 ? "met" : "MISSED")
    }
    for (o = 1; o <= nouts; o++) {
      out = outs[o]; key = "strip:" out
      if (out == "reference" || !((key, 1, "stopped") in mem)) continue
      st = mem[key, 1, "stopped"]; pl = mem[key, 1, "playing"]; af = mem[key, 1, "after"]
      row(sprintf("Resident memory playing (%s)", out), sprintf("%+.2f MiB", (pl - st) / 1024),
          sprintf("stopped %.1f MiB", st / 1024), sprintf("%+.2f MiB kept", (af - st) / 1024),
          "no more than library code kept", held[key] + 0 == 0 ? "met" : "MISSED")
    }
    pm = s["paranoia_ms"]; lm = s["paranoia_plain_ms"]
    row("A drive read through cdio-paranoia, a minute", sprintf("%.1f ms, %.0f KiB", pm, s["paranoia_kib"]),
        sprintf("plain reads %.2f ms, %.0f KiB", lm, s["paranoia_plain_kib"]), sprintf("%.0fx", ratio(pm, lm)),
        "CPU and heap held, emulated drive", "")
    for (g in grew) printf "\nGrew while playing, %s:%s\n", g, grew[g]
    for (g in kept) printf "Kept once stopped, %s:%s\n", g, kept[g]
  }' "$results"
