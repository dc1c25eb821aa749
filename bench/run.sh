#!/usr/bin/env bash
# The whole benchmark in one command: builds with TESSELA_BENCH=ON, runs the kernel
# benchmarks against OpenCV and the whole-command comparison against vips,
# ImageMagick and GraphicsMagick, the throughput over a folder against vips and
# GraphicsMagick with PNG saving against vips, the start-up of the program, the
# hidden helpers against a plain channel-port read, and Varnex's live preview, and
# prints the ratios (see bench/README.md).
#
# usage: bench/run.sh [BUILD_DIR]      (default: build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
need=()
for p in libbenchmark-dev libvips-tools imagemagick graphicsmagick lomiri-wallpapers-16.04; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSELA_BENCH=ON >/dev/null
cmake --build "$build" --target tessela_bench_kernels tessela bench_helpers bench_preview
json=$build/kernels.json
"$build/out/tessela_bench_kernels" --benchmark_out="$json" --benchmark_out_format=json \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo
echo "## Kernels (median of 3 repetitions)"
python3 bench/ratios.py "$json"
echo
echo "## Whole commands: open, Gaussian blur sigma 5, save a 24-megapixel TIFF"
bash bench/commands.sh "$build" "$build/commands"
echo
echo "## Throughput over a folder of photographs, and PNG saving against vips"
bash bench/throughput.sh "$build" "$build/throughput"
echo
echo "## Start-up: program start to the first pixel work"
bash bench/startup.sh "$build" "$build/startup"
echo
echo "## Histogram filter and preview helper mean level against a plain channel-port read"
"$build/out/bench_helpers"
echo
echo "## Varnex's live preview on a 24-megapixel photograph"
xvfb-run -a "$build/out/bench_preview"
