#!/usr/bin/env bash
# The cost of reading the trades' sides: volprofile on the same ticks read
# plain (a "note" column the tool does not read), with a side column, with
# signed sizes (--signed-size) and through the tick rule (--classify tick),
# each at every thread count of $THREADS (default "1 8"), `runs` runs each;
# medians of the wall time and their ratios to the plain read.
#
#   scripts/measure_sides.sh [ticks] [runs] [more volprofile options...]
#
# Run from the top of the tree after a release build. $PIN, when set, is a
# CPU list every run is pinned to with taskset (for example PIN=0-7).
set -euo pipefail
cd "$(dirname "$0")/.."

ticks=${1:-5000000}
runs=${2:-5}
threads=${THREADS:-1 8}
# shellcheck source=scripts/lib/measure_common.sh
source scripts/lib/measure_common.sh

python3 - "$ticks" "$work" <<'PY'
import random, sys
n, work = int(sys.argv[1]), sys.argv[2]
random.seed(5)
price = 18000
with open(f"{work}/sides.csv", "w") as sides, \
        open(f"{work}/plain.csv", "w") as plain, \
        open(f"{work}/signed.csv", "w") as signed:
    sides.write("time,price,size,side\n")
    plain.write("time,price,size,note\n")
    signed.write("time,price,size,note\n")
    rows, signed_rows = [], []
    for i in range(n):
        price += random.choice((-1, 0, 0, 1))
        buy = random.random() < 0.5
        size = random.randint(1, 50)
        row = f"{i},{price / 4:.2f},{size},"
        rows.append(row + ("B" if buy else "S") + "\n")
        signed_rows.append(f"{i},{price / 4:.2f},{size if buy else -size},x\n")
        if len(rows) == 100000 or i == n - 1:
            text = "".join(rows)
            sides.write(text)
            plain.write(text)
            signed.write("".join(signed_rows))
            rows, signed_rows = [], []
PY
echo "input: $ticks ticks, $(du -h "$work/sides.csv" | cut -f1) each"

# Runs one command `runs` times and prints the median wall time in seconds.
time_runs() {
  local output=$1
  shift
  for ((i = 0; i < runs; ++i)); do
    local start end
    start=$(date +%s%N)
    "${pin[@]}" "$tool" "$@" --format json -o "$output"
    end=$(date +%s%N)
    echo "$(((end - start) / 1000))"
  done | median | awk '{printf "%.4f\n", $1 / 1e6}'
}

for j in $threads; do
  base=$(time_runs "$work/plain.json" "$work/plain.csv" -j "$j" "${@:3}")
  echo "-j $j plain: median $base s of $runs runs"
  for kind in side signed tick; do
    case $kind in
    side) args=("$work/sides.csv") ;;
    signed) args=("$work/signed.csv" --signed-size) ;;
    tick) args=("$work/plain.csv" --classify tick) ;;
    esac
    t=$(time_runs "$work/$kind.json" "${args[@]}" -j "$j" "${@:3}")
    awk -v k="$kind" -v j="$j" -v a="$base" -v b="$t" -v r="$runs" \
      'BEGIN{printf "-j %s %s: median %.4f s of %s runs, %.2f of plain\n", j, k, b, r, b / a}'
  done
done
# The rows' totals must be the same, and the sides add up to them.
python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
plain = json.load(open(f"{work}/plain.json"))["levels"]
for kind in ("side", "signed", "tick"):
    sides = json.load(open(f"{work}/{kind}.json"))["levels"]
    assert [l["volume"] for l in plain] == [l["volume"] for l in sides], kind
    assert all(l["buying"] + l["selling"] + l["unknown"] == l["volume"]
               for l in sides), kind
side = json.load(open(f"{work}/side.json"))["levels"]
signed = json.load(open(f"{work}/signed.json"))["levels"]
assert side == signed, "a side column and signed sizes of the same trades"
print("row totals agree")
PY
