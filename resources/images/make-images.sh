#!/bin/sh
# Draws the window's icons with ImageMagick. The PNGs are committed, so a build needs no ImageMagick;
# run this again only to change a picture.
set -e
cd "$(dirname "$0")"
IM="convert -size"
strip="-depth 8 -strip -define png:exclude-chunks=date,time"

# Product picture of the agreement dialog: an envelope on a blue disc.
$IM 131x131 xc:none -fill '#2f5fa8' -draw 'circle 65,65 65,4' \
  -fill '#4f86d8' -draw 'circle 65,65 65,12' \
  -fill white -stroke '#1d3d70' -strokewidth 3 -draw 'roundrectangle 28,40 102,92 6,6' \
  -fill none -draw 'polyline 30,43 65,70 100,43' \
  -draw 'line 30,90 56,64' -draw 'line 100,90 74,64' $strip img_About.png

# Toolbar: open (folder), save (disk), help (question mark), 30 by 28.
$IM 30x28 xc:none -fill '#e0a630' -stroke '#8a6110' -strokewidth 1 \
  -draw 'polygon 2,7 11,7 13,9 27,9 27,25 2,25' \
  -fill '#f5c95a' -draw 'polygon 5,13 29,13 26,25 2,25' $strip img_openFile.png
$IM 30x28 xc:none -fill '#3a6fc0' -stroke '#1d3d70' -strokewidth 1 \
  -draw 'roundrectangle 3,2 26,25 2,2' -fill white -stroke none -draw 'rectangle 8,3 21,11' \
  -fill '#1d3d70' -draw 'rectangle 17,4 20,10' -fill '#dde6f5' -draw 'rectangle 7,15 22,24' $strip img_SaveFile.png
$IM 30x28 xc:none -fill '#2f8f4e' -stroke '#1b5a30' -strokewidth 1 -draw 'circle 15,14 15,2' \
  -fill white -stroke none -font DejaVu-Sans-Bold -pointsize 18 -gravity center -annotate +0+1 '?' $strip img_HelpFile.png

# Tree and list icons, 16 by 16.
$IM 16x16 xc:none -fill '#e0a630' -stroke '#8a6110' -strokewidth 1 \
  -draw 'polygon 1,3 6,3 7,5 14,5 14,13 1,13' -fill '#f5c95a' -draw 'rectangle 1,7 14,13' $strip img_Folder.png
$IM 16x16 xc:none -fill '#d02a2a' -stroke none -draw 'rectangle 6,1 9,10' -draw 'rectangle 6,12 9,14' $strip img_Priority.png
$IM 16x16 xc:none -fill white -stroke '#4a5a78' -strokewidth 1 -draw 'rectangle 1,3 14,12' \
  -fill none -draw 'polyline 1,3 7.5,8 14,3' $strip img_Mail.png
$IM 16x16 xc:none -fill '#e6ebf5' -stroke '#4a5a78' -strokewidth 1 -draw 'polygon 3,1 10,1 13,4 13,14 3,14' \
  -fill none -draw 'polyline 10,1 10,4 13,4' -draw 'line 5,7 11,7' -draw 'line 5,10 11,10' $strip img_FileType.png
$IM 16x16 xc:none -fill none -stroke '#4a5a78' -strokewidth 1.5 \
  -draw 'path "M 10,4 L 10,11 A 2.5,2.5 0 0,1 5,11 L 5,3 A 1.8,1.8 0 0,1 8.6,3 L 8.6,10 A 1,1 0 0,1 6.6,10 L 6.6,5"' $strip img_Attachment.png

# Start button (50 by 50) and the small start symbol of the instructions (16 by 16).
$IM 50x50 xc:none -fill '#2f8f4e' -stroke '#1b5a30' -strokewidth 2 -draw 'circle 25,25 25,2' \
  -fill white -stroke none -draw 'polygon 19,14 19,36 37,25' $strip img_Start.png
$IM 16x16 xc:none -fill '#2f8f4e' -stroke '#1b5a30' -strokewidth 1 -draw 'circle 8,8 8,1' \
  -fill white -stroke none -draw 'polygon 6,4 6,12 12,8' $strip img_StartSymbol.png
