#!/usr/bin/env bash
# Throughput over a folder, as users run a batch: the same 12 photographs (the
# Debian wallpapers of /usr/share/backgrounds, 1.5 to 13.4 megapixels, as 8-bit
# TIFF files) through the same effect, a Gaussian blur of sigma 2, two files at a
# time: `tessela play -j 2` on the folder, `vips gaussblur` and GraphicsMagick's
# `gm convert -blur 0x2` per file under `xargs -P 2`. One run each; files per
# second and the ratios to tessela. Then PNG saving, file to file on a
# 24-megapixel photograph (the wallpaper enlarged to 6000 x 4000): tessela at
# each PNG compression level against `vips copy`, time and size.
#
# usage: bench/throughput.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
build=${1:?usage: throughput.sh BUILD_DIR [WORK_DIR]}
work=${2:-$(mktemp -d)}
tessela=$build/out/tessela
for tool in vips gm; do
  command -v $tool >/dev/null || { echo "$tool is missing: bash scripts/install-deps.sh" >&2; exit 1; }
done
mkdir -p "$work/in"

photos=$(ls /usr/share/backgrounds/*.jpg | sort | head -n 12)
[ "$(echo "$photos" | wc -l)" -eq 12 ] || { echo "fewer than 12 photographs in /usr/share/backgrounds" >&2; exit 1; }
megapixels=0
for p in $photos; do
  name=$(basename "$p" .jpg)
  [ -f "$work/in/$name.tif" ] || vips copy "$p" "$work/in/$name.tif"
  megapixels=$(python3 -c "import sys; print(float(sys.argv[1]) + float(sys.argv[2]) * float(sys.argv[3]) / 1e6)" \
    "$megapixels" "$(vipsheader -f width "$p")" "$(vipsheader -f height "$p")")
done

seconds() {  # wall seconds of a command
  python3 - "$@" <<'PY'
import subprocess, sys, time
start = time.perf_counter()
p = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
if p.returncode != 0:
    sys.stderr.write(p.stderr.decode(errors="replace"))
    sys.exit(p.returncode)
print(f"{time.perf_counter() - start:.3f}")
PY
}

declare -A took
for tool in tessela vips gm; do rm -rf "$work/out-$tool"; mkdir -p "$work/out-$tool"; done
took[tessela]=$(seconds "$tessela" play -q -j 2 "$work/in" -o "$work/out-tessela/" --event GsnB \
  --args '{"Rds ": {"unit": "#Pxl", "value": 2.0}}')
took[vips]=$(seconds sh -c "ls '$work/in' | xargs -P 2 -I{} vips gaussblur '$work/in/{}' '$work/out-vips/{}' 2")
took[gm]=$(seconds sh -c "ls '$work/in' | xargs -P 2 -I{} gm convert '$work/in/{}' -blur 0x2 '$work/out-gm/{}'")
for tool in tessela vips gm; do
  n=$(ls "$work/out-$tool" | wc -l)
  [ "$n" -eq 12 ] || { echo "$tool wrote $n of 12 files" >&2; exit 1; }
done

printf 'load average before the run: %s\n\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
echo "12 photographs, $(printf '%.1f' "$megapixels") megapixels in all, Gaussian blur sigma 2, TIFF to TIFF, 2 at a time"
echo
echo "| program | seconds | files / s | tessela's rate / its rate |"
echo "|---|---|---|---|"
for tool in tessela vips gm; do
  python3 -c "import sys; s, t = float(sys.argv[2]), float(sys.argv[3]); print(f'| {sys.argv[1]} | {s:.2f} | {12 / s:.2f} | {s / t:.2f} |')" \
    "$tool" "${took[$tool]}" "${took[tessela]}"
done

# PNG saving, file to file.
src=$work/photo-6000x4000.tif
if [ ! -f "$src" ]; then
  vips resize /usr/share/backgrounds/aitzgorri_by_Aitzol_Berasategi.jpg "$work/big.v" 1.9431 --vscale 1.9461 >/dev/null
  vips crop "$work/big.v" "$src" 0 0 6000 4000
  rm -f "$work/big.v"
fi
echo
echo "24-megapixel photograph, TIFF to PNG (tessela: open, flatten, save)"
echo
echo "| program | seconds | MB | seconds / vips's | size / vips's |"
echo "|---|---|---|---|---|"
vips_s=$(seconds vips copy "$src" "$work/vips.png")
vips_b=$(stat -c %s "$work/vips.png")
row() { python3 -c "import sys; s, b, vs, vb = map(float, sys.argv[2:]); print(f'| {sys.argv[1]} | {s:.2f} | {b / 1e6:.1f} | {s / vs:.2f} | {b / vb:.2f} |')" "$@"; }
row "vips copy" "$vips_s" "$vips_b" "$vips_s" "$vips_b"
for level in 1 3 6; do
  s=$(seconds "$tessela" play -q "$src" -o "$work/tessela-$level.png" --overwrite --png-compression $level --event FltI)
  row "tessela, level $level" "$s" "$(stat -c %s "$work/tessela-$level.png")" "$vips_s" "$vips_b"
done
printf '\nload average after the run: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
