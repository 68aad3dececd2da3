#!/usr/bin/env python3
"""Makes SYNTHETIC sample data for volprofile: one made-up intraday session.

The prices are a random walk on a 0.25 tick around 4500 with a slight pull
back toward the session's opening price, traded from 09:30:00 to 16:00:00;
trade sizes are small most of the time and come in bursts (the open, the
close and a few random flurries). Nothing here is market data.

Writes ticks (time,price,size) and one-minute bars built from the same ticks
(time,open,high,low,close,volume). The output depends only on the arguments:
the same seed gives the same bytes. Standard library only.

    python3 data/generate.py                       # the committed sample
    python3 data/generate.py --ticks 10000000 --ticks-out /tmp/big.csv --bars-out ''
"""

import argparse
import math
import random

TICK = 0.25
OPEN_SECONDS = 9 * 3600 + 30 * 60
SESSION_SECONDS = 6 * 3600 + 30 * 60


def price_text(ticks):
    # Prices are kept as whole ticks and written in exact decimal.
    cents = ticks * 25
    return "%d.%02d" % (cents // 100, cents % 100)


def time_text(seconds):
    seconds = int(seconds)
    return "%02d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


def generate(count, seed):
    """Yields (seconds since midnight, price in ticks, size) for one session."""
    rng = random.Random(seed)
    start = 18000  # 4500.00 in ticks of 0.25
    ticks = start
    # A few flurries of heavy trading at random times of the session.
    flurries = [(rng.uniform(0.1, 0.9), rng.uniform(0.004, 0.012)) for _ in range(5)]
    for i in range(count):
        t = i / count
        burst = 1.0
        if t < 0.03 or t > 0.97:
            burst = 3.0
        for centre, width in flurries:
            if abs(t - centre) < width:
                burst = max(burst, 5.0)
        # A step of -2 to +2 ticks, more often 0, leaning back toward the start.
        drift = (start - ticks) * 0.0004
        step = rng.choices((-2, -1, 0, 1, 2), weights=(1, 12, 30, 12, 1))[0]
        if rng.random() < abs(drift):
            step += 1 if drift > 0 else -1
        ticks += step
        size = max(1, int(rng.paretovariate(1.6) * burst))
        seconds = OPEN_SECONDS + t * SESSION_SECONDS
        yield seconds, ticks, size


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ticks", type=int, default=200000, help="number of ticks")
    parser.add_argument("--seed", type=int, default=20240517)
    parser.add_argument("--ticks-out", default="data/synthetic_ticks.csv")
    parser.add_argument("--bars-out", default="data/synthetic_bars.csv",
                        help="one-minute bars ('' for none)")
    args = parser.parse_args()

    bars = []
    with open(args.ticks_out, "w", newline="") as out:
        out.write("time,price,size\n")
        lines = []
        for seconds, ticks, size in generate(args.ticks, args.seed):
            lines.append("%s,%s,%d\n" % (time_text(seconds), price_text(ticks), size))
            if len(lines) == 65536:
                out.writelines(lines)
                lines = []
            if args.bars_out:
                minute = int(seconds // 60)
                if not bars or bars[-1][0] != minute:
                    bars.append([minute, ticks, ticks, ticks, ticks, 0])
                bar = bars[-1]
                bar[2] = max(bar[2], ticks)
                bar[3] = min(bar[3], ticks)
                bar[4] = ticks
                bar[5] += size
        out.writelines(lines)

    if args.bars_out:
        with open(args.bars_out, "w", newline="") as out:
            out.write("time,open,high,low,close,volume\n")
            for minute, first, high, low, last, volume in bars:
                out.write("%s,%s,%s,%s,%s,%d\n" % (
                    time_text(minute * 60), price_text(first), price_text(high),
                    price_text(low), price_text(last), volume))


if __name__ == "__main__":
    main()
