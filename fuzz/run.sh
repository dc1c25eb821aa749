#!/usr/bin/env bash
# Runs one fuzz target (or all of them, one after the other) for a given time with
# its seed corpus:   fuzz/run.sh TARGET SECONDS   |   fuzz/run.sh all SECONDS
# TARGET is a name without the fuzz_ prefix (png, exif, ...); `fuzz/run.sh list`
# names them. The build folder is build-fuzz (FUZZ_BUILD overrides it); build the
# targets and their corpora first (see fuzz/README.md). Inputs that add coverage go
# to FUZZ_BUILD/fuzz/work/TARGET, findings to FUZZ_BUILD/fuzz/findings/TARGET.
# Extra arguments after SECONDS go to libFuzzer (e.g. -runs=0 for a pass over the
# seeds alone).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
out=$build/fuzz

targets=(png jpeg tiff psd exif icc descriptor_json action_file batch_sets condition
         histogram_request curves_mapping processor module_sets)

# Longest input per target: whole small images for the codecs, short texts for
# the line readers.
max_len() {
  case $1 in
    png|jpeg|tiff|psd) echo 65536 ;;
    module_sets) echo 16384 ;;
    exif|icc|descriptor_json|action_file|processor) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

run_one() {
  local target=$1 seconds=$2; shift 2
  local binary=$out/fuzz_$target
  [ -x "$binary" ] || { echo "run.sh: $binary is not built" >&2; return 2; }
  [ -d "$out/corpus/$target" ] || { echo "run.sh: no seed corpus $out/corpus/$target" >&2; return 2; }
  mkdir -p "$out/work/$target" "$out/findings/$target"
  echo "== $target: $seconds s"
  nice -n 10 "$binary" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
    -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$out/findings/$target/" "$@" \
    "$out/work/$target" "$out/corpus/$target"
}

[ $# -ge 1 ] || { sed -n '2,10p' "$0"; exit 2; }
case $1 in
  list) printf '%s\n' "${targets[@]}" ;;
  all)
    [ $# -ge 2 ] || { echo "run.sh: all SECONDS" >&2; exit 2; }
    seconds=$2; shift 2
    status=0
    for t in "${targets[@]}"; do run_one "$t" "$seconds" "$@" || status=1; done
    exit $status ;;
  *)
    [ $# -ge 2 ] || { echo "run.sh: TARGET SECONDS" >&2; exit 2; }
    target=$1 seconds=$2; shift 2
    run_one "$target" "$seconds" "$@" ;;
esac
