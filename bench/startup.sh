#!/usr/bin/env bash
# Start-up: the time from starting the program to its first pixel work, as the
# commands that do little else show it. `tessela --version` (the program and its
# libraries loaded), `tessela plugins` (every plug-in's property list read, no
# plug-in code loaded), `tessela info` of an 8 x 8 PNG (the host made, the image
# opened), `tessela list` of the same PNG (Varnex and the module plug-ins loaded and
# asked for their catalogue), against `vipsheader` of the same file. Median wall
# time of 21 runs, and the processor time (user + system) of the median run.
#
# usage: bench/startup.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
build=${1:?usage: startup.sh BUILD_DIR [WORK_DIR]}
work=${2:-$(mktemp -d)}
tessela=$build/out/tessela
mkdir -p "$work/home"
small=$work/small.png
[ -f "$small" ] || vips black "$small" 8 8 --bands 3

median() {
  python3 - "$@" <<'PY'
import os, statistics, subprocess, sys, time
runs = []
for _ in range(21):
    before = os.times()
    start = time.perf_counter()
    p = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    after = os.times()
    if p.returncode != 0:
        sys.stderr.write(p.stderr.decode(errors="replace"))
        sys.exit(p.returncode)
    cpu = (after.children_user - before.children_user) + (after.children_system - before.children_system)
    runs.append((wall, cpu))
runs.sort()
wall, cpu = runs[len(runs) // 2]
print(f"{wall * 1000:.1f} {cpu * 1000:.0f}")
PY
}

echo "| command | median ms | processor ms |"
echo "|---|---|---|"
row() {
  local name=$1; shift
  read -r wall cpu < <(median "$@")
  echo "| $name | $wall | $cpu |"
}
row "tessela --version" "$tessela" --version
row "tessela plugins" "$tessela" plugins
row "tessela info (8 x 8 PNG)" "$tessela" info "$small"
row "tessela list (8 x 8 PNG)" env HOME="$work/home" "$tessela" list "$small"
row "vipsheader (8 x 8 PNG)" vipsheader "$small"
