// Writes made-up market files shaped like real ones, for the report page's
// screenshots, its timing and its browser test. Nothing here is market data;
// the same arguments give the same bytes.
//
//   node sample_market.mjs week-bars OUT.csv [DAYS]
//     One-minute bars of an index future (tick 0.25) for DAYS sessions
//     (default 5) of 23 hours, from 18:00 New York time the evening before
//     to 17:00: time (New York wall clock), open, high, low, close, volume.
//     Quiet overnight, a burst at 08:30, a U of volume over 09:30-16:00.
//     Read with --tz America/New_York --session day --session-start 18:00.
//
//   node sample_market.mjs side-ticks OUT.csv [TICKS] [DAYS]
//     Trades of a coin on an exchange (tick 0.1, sizes of 4 decimals) with
//     the aggressor's side: time (UTC, milliseconds), price, size, side
//     (buy, sell, or empty where the feed does not know it, about one trade
//     in forty); TICKS trades (default 200,000) over DAYS UTC days (default
//     1), buyers leading the rises and sellers the falls.
import fs from 'node:fs';

// A small seeded generator (mulberry32): the same seed, the same file.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function normal(next) {
  const u = Math.max(next(), 1e-12);
  return Math.sqrt(-2 * Math.log(u)) * Math.cos(2 * Math.PI * next());
}

const two = (n) => String(n).padStart(2, '0');

// Prices are whole ticks, written as exact decimals.
const quarters = (ticks) => `${Math.floor(ticks / 4)}.${two((ticks % 4) * 25)}`;
const tenths = (ticks) => `${Math.floor(ticks / 10)}.${ticks % 10}`;

// Lines are written in blocks: a week of ticks does not fit one string.
function writer(file, header) {
  const fd = fs.openSync(file, 'w');
  let lines = [header];
  return {
    line(text) {
      lines.push(text);
      if (lines.length >= 65536) {
        fs.writeSync(fd, lines.join('\n') + '\n');
        lines = [];
      }
    },
    close() {
      if (lines.length) fs.writeSync(fd, lines.join('\n') + '\n');
      fs.closeSync(fd);
    },
  };
}

// The volume one minute of the futures session trades, by New York time:
// thin overnight, a burst at 08:30, heavy at the cash open and close.
function minuteVolume(minuteOfDay, next) {
  const hour = minuteOfDay / 60;
  let base;
  if (hour >= 9.5 && hour < 16) {
    const t = (hour - 9.5) / 6.5;
    base = 1800 + 9000 * Math.exp(-t * 9) + 6000 * Math.exp(-(1 - t) * 12);
  } else if (hour >= 8.5 && hour < 9.5) {
    base = 900 + (hour < 8.6 ? 5000 : 0);
  } else if (hour >= 3 && hour < 8.5) {
    base = 450; // London
  } else {
    base = 180;
  }
  return Math.max(1, Math.round(base * Math.exp(0.45 * normal(next))));
}

function weekBars(out, days) {
  const next = random(20260316);
  const file = writer(out, 'time,open,high,low,close,volume');
  // Sunday 15 March 2026 18:00 New York time: daylight saving time has
  // begun, so every session of the week is 23 hours of the same clock.
  let ticks = 5800 * 4;
  let anchor = ticks; // the day's fair value, which prices revert to
  for (let day = 0; day < days; ++day) {
    anchor += Math.round(normal(next) * 40);
    for (let minute = 18 * 60; minute < (18 + 23) * 60; ++minute) {
      const ofDay = minute % (24 * 60);
      const date = new Date(Date.UTC(2026, 2, 15 + day + (minute >= 24 * 60 ? 1 : 0)));
      const volume = minuteVolume(ofDay, next);
      // Steps within the minute, larger when more trades: high and low.
      const steps = 4 + Math.round(Math.sqrt(volume) / 6);
      const open = ticks;
      let high = ticks;
      let low = ticks;
      for (let s = 0; s < steps; ++s) {
        const pull = (anchor - ticks) * 0.002;
        ticks += Math.round(normal(next) * 1.5 + pull);
        high = Math.max(high, ticks);
        low = Math.min(low, ticks);
      }
      const stamp = `${date.getUTCFullYear()}-${two(date.getUTCMonth() + 1)}-${two(date.getUTCDate())} ` +
        `${two(Math.floor(ofDay / 60))}:${two(ofDay % 60)}:00`;
      file.line(`${stamp},${quarters(open)},${quarters(high)},${quarters(low)},${quarters(ticks)},${volume}`);
    }
  }
  file.close();
}

function sideTicks(out, count, days) {
  const next = random(68000);
  const file = writer(out, 'time,price,size,side');
  let ticks = 681230; // 68,123.0 in tenths
  let side = 'buy';
  const start = Date.UTC(2026, 2, 16);
  const span = days * 24 * 3600 * 1000;
  for (let i = 0; i < count; ++i) {
    const at = start + Math.floor((i / count) * span);
    // Runs of one side move the price its way; the other side absorbs.
    if (next() < 0.18) side = side === 'buy' ? 'sell' : 'buy';
    const lean = side === 'buy' ? 0.58 : 0.42;
    const r = next();
    if (r < 0.35) ticks += next() < lean ? 1 : -1;
    else if (r < 0.40) ticks += next() < lean ? 5 : -5;
    // Mostly small orders, now and then a large one.
    const size = Math.min(25, 0.0005 + 0.002 / Math.pow(Math.max(next(), 1e-6), 0.9));
    const time = new Date(at).toISOString().replace('T', ' ').replace('Z', '');
    const shown = next() < 0.025 ? '' : side;
    file.line(`${time},${tenths(ticks)},${size.toFixed(4)},${shown}`);
  }
  file.close();
}

const [what, out, ...rest] = process.argv.slice(2);
if (what === 'week-bars' && out) {
  weekBars(out, Number(rest[0] ?? 5));
} else if (what === 'side-ticks' && out) {
  sideTicks(out, Number(rest[0] ?? 200000), Number(rest[1] ?? 1));
} else {
  console.error('usage: node sample_market.mjs week-bars OUT.csv [DAYS]\n' +
    '       node sample_market.mjs side-ticks OUT.csv [TICKS] [DAYS]');
  process.exit(2);
}
