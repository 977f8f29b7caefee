#!/usr/bin/env bash
# Renders a contact sheet of the rasterised pictures, for looking at the art side by side:
#   tools/art/contact_sheet.sh BUILD_DIR/assets/ui OUT.png [FLAGS_DIR]
# Each picture is fitted into a cell with its name and pixel size under it; a few flags close the sheet.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 PICTURE_DIR OUT.png [FLAGS_DIR]" >&2
  exit 2
fi
dir=$1 out=$2 flags=${3:-}
[ -d "$dir" ] || { echo "contact_sheet: no folder $dir (build the vpnui_assets target first)" >&2; exit 1; }

cell=260 cols=6
pictures=("$dir"/*.png)
if [ -n "$flags" ]; then
  for code in US DE JP GB FR CN BR IN; do
    [ -f "$flags/$code.png" ] && pictures+=("$flags/$code.png")
  done
fi
rows=$(( (${#pictures[@]} + cols - 1) / cols ))
width=$(( cols * cell )) height=$(( rows * (cell + 40) ))

size_of() { # width and height from the PNG header
  od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}'
}

sheet=$(mktemp --suffix=.svg)
trap 'rm -f "$sheet"' EXIT
{
  echo "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"$width\" height=\"$height\">"
  echo "<rect width=\"$width\" height=\"$height\" fill=\"#FFFFFF\"/>"
  i=0
  for png in "${pictures[@]}"; do
    read -r w h < <(size_of "$png")
    x=$(( i % cols * cell )) y=$(( i / cols * (cell + 40) ))
    box=$(( cell - 20 ))
    if [ "$w" -ge "$h" ]; then dw=$box dh=$(( box * h / w )); else dh=$box dw=$(( box * w / h )); fi
    name=$(basename "$png" .png)
    echo "<rect x=\"$((x + 6))\" y=\"$((y + 6))\" width=\"$((cell - 12))\" height=\"$((cell - 12))\" rx=\"12\" fill=\"#DCE1E9\"/>"
    echo "<image x=\"$((x + (cell - dw) / 2))\" y=\"$((y + (cell - dh) / 2))\" width=\"$dw\" height=\"$dh\" href=\"data:image/png;base64,$(base64 -w0 "$png")\"/>"
    echo "<text x=\"$((x + cell / 2))\" y=\"$((y + cell + 22))\" font-family=\"Noto Sans\" font-size=\"17\" fill=\"#323232\" text-anchor=\"middle\">$name  ${w}x${h}</text>"
    i=$(( i + 1 ))
  done
  echo "</svg>"
} > "$sheet"
rsvg-convert -o "$out" "$sheet"
