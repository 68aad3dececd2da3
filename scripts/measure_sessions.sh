#!/usr/bin/env bash
# The cost of time against the plain profile: volprofile on ticks with ISO
# timestamps over five days, read without time options, with `--session
# day`, with `--session day --developing 1m` and as `--profile tpo
# --session day`, each at every thread count of $THREADS (default "1 8"),
# `runs` runs each (the kinds take turns run after run, so that the
# machine's noise falls on all of them alike); medians of the wall time and
# their ratios to the plain profile's.
#
#   scripts/measure_sessions.sh [ticks] [runs] [more volprofile options...]
#
# Run from the top of the tree after a release build. $PIN, when set, is a
# CPU list every run is pinned to with taskset (for example PIN=0-7).
set -euo pipefail
cd "$(dirname "$0")/.."

ticks=${1:-20000000}
runs=${2:-5}
threads=${THREADS:-1 8}
# shellcheck source=scripts/lib/measure_common.sh
source scripts/lib/measure_common.sh

python3 - "$ticks" "$work/ticks.csv" <<'PY'
import random, sys
n, path = int(sys.argv[1]), sys.argv[2]
random.seed(15)
price = 18000
spacing = 5 * 23400 / n
with open(path, "w") as out:
    out.write("time,price,size\n")
    lines = []
    for i in range(n):
        seconds = i * spacing
        day = int(seconds // 23400)
        of_day = 13.5 * 3600 + seconds - day * 23400
        whole = int(of_day)
        price += random.choice((-1, 0, 1))
        lines.append("2026-03-%02d %02d:%02d:%02d.%06d,%d.%02d,%d\n" % (
            9 + day, whole // 3600, whole // 60 % 60, whole % 60,
            int((of_day - whole) * 1e6), price // 4, price % 4 * 25,
            random.randint(1, 20)))
        if len(lines) == 100000:
            out.write("".join(lines))
            lines = []
    out.write("".join(lines))
PY
echo "input: $ticks ticks, $(du -h "$work/ticks.csv" | cut -f1)"

declare -A args=(
  [plain]=""
  [sessions]="--session day"
  [developing]="--session day --developing 1m"
  [tpo]="--profile tpo --session day"
)
kinds=(plain sessions developing tpo)
for j in $threads; do
  for ((i = 0; i < runs; ++i)); do
    for kind in "${kinds[@]}"; do
      # shellcheck disable=SC2086
      time_into "$work/$kind.$j.times" "%e" "$tool" "$work/ticks.csv" \
        -j "$j" ${args[$kind]} --format csv -o "$work/$kind.csv" "${@:3}"
    done
  done
  for kind in "${kinds[@]}"; do
    median <"$work/$kind.$j.times" >"$work/$kind.median"
    echo "-j $j: ${args[$kind]:-without time options}: median" \
      "$(cat "$work/$kind.median") s of $runs, ratio to the plain profile" \
      "$(ratio_of "$(cat "$work/plain.median")" "$(cat "$work/$kind.median")")"
  done
done
# The sessions hold every row: their volumes add up to the plain profile's.
python3 - "$work" <<'PY'
import csv, sys
from collections import defaultdict
work = sys.argv[1]
def volumes(path, key):
    out = defaultdict(float)
    with open(path) as f:
        for row in csv.DictReader(f):
            out[row[key]] += float(row["volume"])
    return out
plain = volumes(f"{work}/plain.csv", "price")
sessions = volumes(f"{work}/sessions.csv", "price")
assert sum(plain.values()) == sum(sessions.values()), "the volumes differ"
print("the sessions' volume equals the plain profile's")
PY
