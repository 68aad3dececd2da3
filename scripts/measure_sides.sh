#!/usr/bin/env bash
# The cost of reading the trades' sides: volprofile on five million ticks
# with a side column, against the same file with that column's header
# renamed (so that it is not read), five runs each, medians and their ratio.
# Run from the top of the tree after a release build; needs GNU time.
set -euo pipefail
cd "$(dirname "$0")/.."

ticks=${1:-5000000}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tool=./build/release/tools/volprofile/volprofile

python3 - "$ticks" "$work" <<'PY'
import random, sys
n, work = int(sys.argv[1]), sys.argv[2]
random.seed(5)
price = 18000
with open(f"{work}/sides.csv", "w") as sides, open(f"{work}/plain.csv", "w") as plain:
    sides.write("time,price,size,side\n")
    plain.write("time,price,size,note\n")
    lines = []
    for i in range(n):
        price += random.choice((-1, 0, 0, 1))
        side = "B" if random.random() < 0.5 else "S"
        lines.append(f"{i},{price / 4:.2f},{random.randint(1, 50)},{side}\n")
        if len(lines) == 100000 or i == n - 1:
            text = "".join(lines)
            sides.write(text)
            plain.write(text)
            lines = []
PY
echo "input: $ticks ticks, $(du -h "$work/sides.csv" | cut -f1) each"

median() { sort -n | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}'; }
for kind in plain sides; do
  for ((i = 0; i < runs; ++i)); do
    /usr/bin/time -f "%e" -o "$work/time" \
      "$tool" "$work/$kind.csv" --format json -o "$work/$kind.json" "${@:3}"
    cat "$work/time"
  done | median >"$work/$kind.median"
  echo "$kind: median $(cat "$work/$kind.median") s of $runs runs"
done
awk -v a="$(cat "$work/plain.median")" -v b="$(cat "$work/sides.median")" \
  'BEGIN{printf "sides / plain: %.2f\n", b / a}'
# The rows' totals must be the same.
python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
plain = json.load(open(f"{work}/plain.json"))["levels"]
sides = json.load(open(f"{work}/sides.json"))["levels"]
assert [l["volume"] for l in plain] == [l["volume"] for l in sides]
assert all(l["buying"] + l["selling"] + l["unknown"] == l["volume"] for l in sides)
print("row totals agree")
PY
