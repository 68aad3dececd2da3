#!/usr/bin/env python3
"""Writes SYNTHETIC daily bars of two stocks over years, for monthly profiles.

Every weekday from --start for --years years, one bar a day per symbol, as
time,symbol,open,high,low,close,volume: AAA around 180 and BBB around 50, on
a tick of 0.01, each a random walk with its own daily range, so that the two
symbols' prices lie far apart. Nothing here is market data. The same seed
gives the same bytes. Standard library only.

    python3 scripts/monthly_bars.py --out /tmp/daily.csv
    volprofile /tmp/daily.csv --session month --spread --tick-size 0.01 \
        --rows 30 --svg /tmp/months.svg
"""

import argparse
import datetime
import random


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--start", default="2022-01-03")
    parser.add_argument("--years", type=int, default=4)
    parser.add_argument("--seed", type=int, default=26)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    day = datetime.date.fromisoformat(args.start)
    end = day.replace(year=day.year + args.years)
    # symbol: price in cents, daily range in cents, daily volume
    symbols = {"AAA": [18000, 300, 900000], "BBB": [5000, 80, 2500000]}
    with open(args.out, "w") as out:
        out.write("time,symbol,open,high,low,close,volume\n")
        while day < end:
            if day.weekday() < 5:
                for symbol, state in symbols.items():
                    price, spread, volume = state
                    open_ = price
                    close = max(100, open_ + int(rng.gauss(0, spread * 0.6)))
                    high = max(open_, close) + int(rng.random() * spread * 0.5)
                    low = max(50, min(open_, close) -
                              int(rng.random() * spread * 0.5))
                    shares = int(volume * (0.5 + rng.random()))
                    out.write("%sT20:00:00Z,%s,%d.%02d,%d.%02d,%d.%02d,"
                              "%d.%02d,%d\n" % (
                                  day.isoformat(), symbol,
                                  open_ // 100, open_ % 100,
                                  high // 100, high % 100,
                                  low // 100, low % 100,
                                  close // 100, close % 100, shares))
                    state[0] = close
            day += datetime.timedelta(days=1)


if __name__ == "__main__":
    main()
