#!/usr/bin/env bash
# What a TPO profile costs against a volume profile of the same file: a week
# of synthetic timestamped ticks (five days of New York hours), read in one
# run as a volume profile, a volume profile per day session, a TPO profile
# per day session and one TPO profile of every row, all through the
# parallel reader. The kinds
# take turns run after run, so that the machine's noise falls on all of
# them alike; medians and ratios. Run from the top of the tree after a
# release build; needs GNU time. $PIN, when set, is a CPU list every run is
# pinned to with taskset (for example PIN=0-7).
#   scripts/measure_tpo.sh [TICKS] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

ticks=${1:-5000000}
runs=${2:-5}
# shellcheck source=scripts/lib/measure_common.sh
source scripts/lib/measure_common.sh

python3 - "$ticks" "$work/week.csv" <<'PY'
import datetime, random, sys
n, path = int(sys.argv[1]), sys.argv[2]
random.seed(15)
price = 18000
per_day = n // 5
with open(path, "w") as out:
    out.write("time,price,size\n")
    for day in range(5):
        # 09:30 to 16:00 New York (UTC-4 in this March week) is 13:30Z on.
        base = datetime.datetime(2026, 3, 16 + day, 13, 30)
        lines = []
        for i in range(per_day):
            price += random.choice((-1, 0, 0, 1))
            t = base + datetime.timedelta(microseconds=i * 23400e6 // per_day)
            lines.append("%s,%d.%02d,%d\n" % (
                t.strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3] + "Z",
                price * 25 // 100, price * 25 % 100, random.randint(1, 50)))
            if len(lines) == 100000:
                out.write("".join(lines))
                lines = []
        out.write("".join(lines))
PY
echo "input: $ticks ticks over 5 days, $(du -h "$work/week.csv" | cut -f1)"

declare -A args=(
  [volume]=""
  [volume_day]="--session day"
  [tpo_day]="--profile tpo --session day"
  [tpo_all]="--profile tpo"
)
kinds=(volume volume_day tpo_day tpo_all)
for ((i = 0; i < runs; ++i)); do
  for kind in "${kinds[@]}"; do
    # shellcheck disable=SC2086
    time_into "$work/$kind.times" "%e %M" "$tool" "$work/week.csv" \
      ${args[$kind]} --format json -o "$work/$kind.json"
  done
done
for kind in "${kinds[@]}"; do
  cut -d' ' -f1 "$work/$kind.times" | median >"$work/$kind.median"
  echo "$kind (${args[$kind]:-plain}): median $(cat "$work/$kind.median") s," \
    "peak $(cut -d' ' -f2 "$work/$kind.times" | median) KiB, of $runs runs"
done
ratio() {
  echo "$1 / $2: $(ratio_of "$(cat "$work/$2.median")" "$(cat "$work/$1.median")")"
}
ratio tpo_day volume_day
ratio tpo_day volume
ratio tpo_all volume
# Each day's TPO counts add up to its periods' rows, and every day is there.
python3 - "$work" <<'PY'
import json, sys
doc = json.load(open(f"{sys.argv[1]}/tpo_day.json"))
assert [s["session"]["name"] for s in doc] == [f"2026-03-{16 + d}" for d in range(5)]
for s in doc:
    assert sum(r["count"] for r in s["tpo"]["rows"]) == s["tpo"]["total_count"]
print("TPO sessions and counts check out")
PY
