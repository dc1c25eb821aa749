#!/usr/bin/env bash
# Before and after for every shipped effect on the sample photographs, as one sheet
# per photograph: runs each effect `tessela list` offers for the photo through
# `tessela run` and lays the results out with tessela-contactsheet.
#
#   bash scripts/contact-sheet.sh [OUTDIR] [PHOTO ...]     (after a build)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-contact-sheet}
shift || true
photos=("$@")
if [ ${#photos[@]} -eq 0 ]; then
  photos=(/usr/share/libjxl-testdata/external/wesaturate/500px/cvo9xd_keong_macan_srgb8.png
          /usr/share/libjxl-testdata/external/wesaturate/500px/cvo9xd_keong_macan_grayscale.png)
fi
bin=build/out
tessela=$bin/tessela
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Varnex's settings and log stay out of the user's home.
export HOME=$work XDG_CONFIG_HOME=$work/config

for photo in "${photos[@]}"; do
  base=$(basename "${photo%.*}")
  cells=("before" "$photo")
  module="" set="" n=0
  while IFS= read -r line; do
    case "$line" in
      "Module \""*) module=${line#Module \"}; module=${module%%\"*} ;;
      "  Set \""*) set=${line#  Set \"}; set=${set%\"} ;;
      "    Effect \""*)
        effect=${line#    Effect \"}; effect=${effect%%\"*}
        n=$((n + 1))
        result="$work/$base-$n.png"
        "$tessela" run --plugins "$bin" --module "$module" --effect-set "$set" --effect "$effect" "$photo" -o "$result"
        cells+=("${module#Tessela } - $effect" "$result") ;;
    esac
  done < <("$tessela" list --plugins "$bin" "$photo")
  "$bin/tessela-contactsheet" "$out/$base.jpg" --columns 5 --cell 220 "${cells[@]}"
  echo "Wrote $out/$base.jpg ($n effects)"
done
