#!/usr/bin/env bash
# Whole commands, file to file, side by side: open a 24-megapixel 8-bit RGB TIFF,
# Gaussian blur (sigma 5), save a TIFF; with the tessela program, vips,
# ImageMagick and GraphicsMagick (Debian packages; their separable -blur, the
# faster of their two Gaussian blurs). Prints the median wall time of
# five runs and the peak resident memory of each, and the ratios to vips. Then a
# one-filter module effect through `tessela run`, with --merge and without, against
# the blur played alone; one whole effect of each module; and a halving with the
# widened cubic against the same reduction in vips, ImageMagick and GraphicsMagick.
#
# usage: bench/commands.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
build=${1:?usage: commands.sh BUILD_DIR [WORK_DIR]}
work=${2:-$(mktemp -d)}
tessela=$build/out/tessela
im=/usr/bin/convert   # Debian's ImageMagick, not whatever comes first on PATH
mkdir -p "$work"
src=$work/photo-6000x4000.tif

if [ ! -f "$src" ]; then
  # A real photograph enlarged to 6000 x 4000 (24 megapixels).
  photo=/usr/share/backgrounds/aitzgorri_by_Aitzol_Berasategi.jpg
  vips resize "$photo" "$work/big.v" 1.9431 --vscale 1.9461 >/dev/null
  vips crop "$work/big.v" "$src" 0 0 6000 4000
  rm -f "$work/big.v"
fi

# Median seconds and peak kilobytes of a command run five times.
measure() {
  python3 - "$@" <<'PY'
import resource, statistics, subprocess, sys, time
times, peaks = [], []
for _ in range(5):
    start = time.perf_counter()
    p = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    times.append(time.perf_counter() - start)
    if p.returncode != 0:
        sys.stderr.write(p.stderr.decode(errors="replace"))
        sys.exit(p.returncode)
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
print(f"{statistics.median(times):.3f} {peak}")
PY
}

declare -A seconds peak
run() {
  local name=$1; shift
  read -r s k < <(measure "$@")
  seconds[$name]=$s
  peak[$name]=$k
}

run tessela "$tessela" play "$src" -o "$work/out-tessela.tif" --overwrite --event GsnB \
    --args '{"Rds ": {"unit": "#Pxl", "value": 5.0}}'
run vips vips gaussblur "$src" "$work/out-vips.tif" 5
run imagemagick "$im" "$src" -blur 0x5 "$work/out-im.tif"
run graphicsmagick gm convert "$src" -blur 0x5 "$work/out-gm.tif"

image_kb=$((6000 * 4000 * 3 / 1024))
echo "| program | median s | / vips | peak MB | peak / image size |"
echo "|---|---|---|---|---|"
for name in tessela vips imagemagick graphicsmagick; do
  python3 -c "import sys; s,v,k,i=map(float,sys.argv[2:]); print(f'| {sys.argv[1]} | {s:.2f} | {s/v:.2f} | {k/1024:.0f} | {k/i:.2f} |')" \
    "$name" "${seconds[$name]}" "${seconds[vips]}" "${peak[$name]}" "$image_kb"
done

# A one-filter effect of a shipped module through `tessela run`, merged (the effect
# on a merged copy, copied merged and pasted back as the top layer) and not, against
# the blur above played alone. Settings go to a scratch home, not the user's.
mkdir -p "$work/home"
effect=(run --module "Tessela Acuity Studio 2" --effect-set Studio --effect Clarity "$src" --overwrite)
run merged env HOME="$work/home" "$tessela" "${effect[@]}" --merge -o "$work/out-merged.tif"
run unmerged env HOME="$work/home" "$tessela" "${effect[@]}" -o "$work/out-unmerged.tif"
echo
echo "| run | median s | / play | / unmerged | peak MB | peak / image size |"
echo "|---|---|---|---|---|---|"
for name in merged unmerged; do
  python3 -c "import sys; s,p,u,k,i=map(float,sys.argv[2:]); print(f'| {sys.argv[1]} | {s:.2f} | {s/p:.2f} | {s/u:.2f} | {k/1024:.0f} | {k/i:.2f} |')" \
    "$name" "${seconds[$name]}" "${seconds[tessela]}" "${seconds[unmerged]}" "${peak[$name]}" "$image_kb"
done

# One whole effect of each module through `tessela run`, without --merge: the
# module's steps with their layers (a blurred copy on a Screen layer, a measured
# Levels on a copy, the sharpening above), the document saved flattened. No other
# program runs these effects, so they have no peer; their time is given against the
# blur played alone, which is the larger part of two of them.
declare -a whole=("Tessela Core 2|Finishing Touches|Soft Glow" "Tessela Tint 2|Tone|Auto Balance"
                  "Tessela Acuity Studio 2|Studio|Clarity")
for entry in "${whole[@]}"; do
  IFS='|' read -r module set name <<< "$entry"
  run "whole-$name" env HOME="$work/home" "$tessela" run --module "$module" --effect-set "$set" --effect "$name" \
      "$src" --overwrite -o "$work/out-whole.tif"
done
echo
echo "| module, effect | median s | / play blur | peak MB | peak / image size |"
echo "|---|---|---|---|---|"
for entry in "${whole[@]}"; do
  IFS='|' read -r module set name <<< "$entry"
  python3 -c "import sys; s,p,k,i=map(float,sys.argv[2:]); print(f'| {sys.argv[1]} | {s:.2f} | {s/p:.2f} | {k/1024:.0f} | {k/i:.2f} |')" \
    "$module, $name" "${seconds[whole-$name]}" "${seconds[tessela]}" "${peak[whole-$name]}" "$image_kb"
done

# Halving with a cubic widened by the scale factor (Catmull-Rom, antialiased): Image
# Size with bicubic resampling against vips's reduce and the Magicks' Catrom filter,
# the same work file to file.
run halve-tessela "$tessela" play "$src" -o "$work/half-tessela.tif" --overwrite --event ImgS \
    --args '{"Wdth": {"unit": "#Pxl", "value": 3000}, "CnsP": true, "Intr": {"enum": "Intp", "value": "Bcbc"}}'
run halve-vips vips resize "$src" "$work/half-vips.tif" 0.5 --kernel cubic
run halve-imagemagick "$im" "$src" -filter Catrom -resize 50% "$work/half-im.tif"
run halve-graphicsmagick gm convert "$src" -filter Catrom -resize 50% "$work/half-gm.tif"
echo
echo "| halving | median s | / vips | peak MB | peak / image size |"
echo "|---|---|---|---|---|"
for name in tessela vips imagemagick graphicsmagick; do
  python3 -c "import sys; s,v,k,i=map(float,sys.argv[2:]); print(f'| {sys.argv[1]} | {s:.2f} | {s/v:.2f} | {k/1024:.0f} | {k/i:.2f} |')" \
    "$name" "${seconds[halve-$name]}" "${seconds[halve-vips]}" "${peak[halve-$name]}" "$image_kb"
done
