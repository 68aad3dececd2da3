#!/usr/bin/env python3
"""Writes a SYNTHETIC week of one-minute bars for trying sessions and TPO.

Five trading days (Monday to Friday from --start) of New York regular hours,
09:30 to 16:00 wall time, 390 bars a day, as time,open,high,low,close,volume
with times in New York's wall clock (read them with --tz America/New_York).
Prices are a random walk on a 0.25 tick around 4500 with a pull back toward
each day's open and a drift from day to day; nothing here is market data.
The same seed gives the same bytes. Standard library only.

    python3 scripts/week_of_bars.py --out /tmp/week.csv
    volprofile /tmp/week.csv --tz America/New_York --session day \
        --session-hours 09:30-16:00 --profile tpo --svg /tmp/week_tpo.svg
"""

import argparse
import datetime
import random


def price_text(ticks):
    cents = ticks * 25
    return "%d.%02d" % (cents // 100, cents % 100)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--start", default="2026-03-09", help="a Monday")
    parser.add_argument("--days", type=int, default=5)
    parser.add_argument("--seed", type=int, default=18)
    parser.add_argument("--ticks-per-minute", type=int, default=20,
                        help="ticks walked inside each bar")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    day = datetime.date.fromisoformat(args.start)
    price = 18000  # 4500.00 in ticks of 0.25
    with open(args.out, "w") as out:
        out.write("time,open,high,low,close,volume\n")
        written = 0
        while written < args.days:
            if day.weekday() >= 5:
                day += datetime.timedelta(days=1)
                continue
            price += rng.randint(-40, 40)  # the overnight move
            day_open = price
            for minute in range(390):
                clock = datetime.datetime.combine(
                    day, datetime.time(9, 30)) + datetime.timedelta(minutes=minute)
                bar_open = price
                high = low = price
                for _ in range(args.ticks_per_minute):
                    pull = (day_open - price) * 0.002
                    step = rng.choices((-1, 0, 1), weights=(1, 2, 1))[0]
                    if rng.random() < abs(pull):
                        step += 1 if pull > 0 else -1
                    price += step
                    high = max(high, price)
                    low = min(low, price)
                burst = 3 if minute < 15 or minute >= 375 else 1
                volume = burst * rng.randint(50, 400)
                out.write("%s,%s,%s,%s,%s,%d\n" % (
                    clock.strftime("%Y-%m-%d %H:%M:%S"), price_text(bar_open),
                    price_text(high), price_text(low), price_text(price), volume))
            written += 1
            day += datetime.timedelta(days=1)


if __name__ == "__main__":
    main()
