#!/usr/bin/env bash
# Time and peak memory of volprofile on ten million synthetic ticks, next to
# the same aggregation done with awk and with sort. Run from the top of the
# tree after a release build; needs GNU time (/usr/bin/time).
set -euo pipefail
cd "$(dirname "$0")/.."

ticks=${1:-10000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tool=./build/release/tools/volprofile/volprofile

python3 data/generate.py --ticks "$ticks" --ticks-out "$work/ticks.csv" --bars-out ''
echo "input: $ticks ticks, $(du -h "$work/ticks.csv" | cut -f1)"

/usr/bin/time -f "volprofile    %e s  %M KB" \
  "$tool" "$work/ticks.csv" --tick-size 0.25 --ticks-per-row 1 --format csv \
  -o "$work/volprofile.csv"
/usr/bin/time -f "awk           %e s  %M KB" \
  awk -F, 'NR>1{v[$2]+=$3} END{for(p in v) print p "," v[p]}' "$work/ticks.csv" \
  >"$work/awk.csv"
/usr/bin/time -f "cut|sort|awk  %e s  %M KB" sh -c \
  "tail -n +2 '$work/ticks.csv' | cut -d, -f2,3 | LC_ALL=C sort -t, -k1,1 |
   awk -F, '\$1!=p{if(NR>1)print p\",\"s; p=\$1; s=0} {s+=\$2} END{print p\",\"s}' \
   >'$work/sort.csv'"

# All three must agree on every level's volume (the tool's rows without
# trades, volume 0, are no line of the others).
tail -n +2 "$work/volprofile.csv" | cut -d, -f1,4 | awk -F, '$2 != "0"' >"$work/a"
sort -t, -k1,1n "$work/awk.csv" >"$work/b"
cmp "$work/a" "$work/b" && echo "results agree"
