#!/usr/bin/env bash
# Draws the About dialog's side picture (164 x 293). Needs ImageMagick; the result is committed.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p images
convert -size 164x293 gradient:'#1f4e79'-'#6fa8dc' \
  -fill none -stroke 'rgba(255,255,255,0.55)' -strokewidth 3 \
  -draw "polyline 30,120 82,160 134,120" -draw "rectangle 30,120 134,196" \
  -stroke none -fill white -font DejaVu-Sans-Bold -pointsize 18 \
  -gravity north -annotate +0+40 'Corvane' -annotate +0+62 'Tessalind' \
  -font DejaVu-Sans -pointsize 11 -gravity south -annotate +0+24 'Mail to archive' \
  -depth 8 -strip images/img_AboutDlg.png
