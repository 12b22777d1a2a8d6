#!/bin/sh
# Draws the images of the wait dialog and the progress sheet with ImageMagick.
# Run from anywhere: ./resources/make_progress_images.sh  (writes into resources/images/)
set -eu
out="$(cd "$(dirname "$0")" && pwd)/images"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT INT TERM

# PNGs without time chunks, so that a re-run gives the same bytes.
png() { convert "$@" -strip -define png:exclude-chunks=date,time "PNG32:$last"; }

# Logo, 48x48: a blue rounded tile with a white envelope and an orange arrow.
last="$out/img_logo_progressbar.png"
png -size 48x48 xc:none \
    -fill '#2f6db5' -stroke '#1d4f8a' -strokewidth 1 -draw 'roundrectangle 1,1 46,46 9,9' \
    -fill white -stroke '#1d4f8a' -draw 'rectangle 9,14 39,34' \
    -fill none -stroke '#1d4f8a' -strokewidth 1.5 -draw 'polyline 9,14 24,26 39,14' \
    -fill '#f28c1e' -stroke '#b85f00' -strokewidth 1 \
    -draw 'polygon 26,32 36,32 36,28 44,36 36,44 36,40 26,40'

# Stop button, 32x32: a red disc with a white square; pressed: darker and a pixel lower.
stop() { # $1 fill, $2 rim, $3 offset
    png -size 32x32 xc:none \
        -fill "$1" -stroke "$2" -strokewidth 1.5 -draw "circle 16,$((16 + $3)) 16,$((2 + $3))" \
        -fill white -stroke none -draw "roundrectangle 10,$((10 + $3)) 21,$((21 + $3)) 2,2"
}
last="$out/img_Stop.png";        stop '#d9342b' '#8f1a14' 0
last="$out/img_StopPressed.png"; stop '#9e2019' '#5c0f0b' 1

# Spinner animation: N dots on a circle, the bright one moving on one place per frame.
# $1 size, $2 radius of the ring, $3 dot radius, $4 bright colour, $5 dim colour, $6 output, $7 dots
spinner() {
    size=$1; ring=$2; dot=$3; n=$7; frames=""
    i=0
    while [ $i -lt $n ]; do
        draw=""
        k=0
        while [ $k -lt $n ]; do
            # distance behind the bright dot decides the shade
            d=$(( (i - k + n) % n ))
            case $d in 0) c=$4 ;; 1) c='#6f9fd8' ;; 2) c='#a9c6ea' ;; *) c=$5 ;; esac
            xy=$(awk -v k=$k -v n=$n -v r=$ring -v s=$size 'BEGIN {
                a = 6.2831853 * k / n; cx = s / 2 + r * sin(a); cy = s / 2 - r * cos(a);
                printf "%.2f,%.2f", cx, cy }')
            cx=${xy%,*}; cy=${xy#*,}
            ex=$(awk -v x="$cx" -v d=$dot 'BEGIN { printf "%.2f", x + d }')
            draw="$draw -fill '$c' -draw \"circle $cx,$cy $ex,$cy\""
            k=$((k + 1))
        done
        f="$tmp/f$(printf %02d $i).png"
        eval convert -size ${size}x${size} xc:none -stroke none $draw "$f"
        frames="$frames $f"
        i=$((i + 1))
    done
    # shellcheck disable=SC2086
    convert -delay 8 -loop 0 -dispose Background $frames -strip "$6"
    rm -f $frames
}
spinner 32 11 2.6 '#2f6db5' '#dde6f1' "$out/img_Scan.gif" 12
spinner 16 5.2 1.6 '#2f6db5' '#dde6f1' "$out/img_Save.gif" 8
