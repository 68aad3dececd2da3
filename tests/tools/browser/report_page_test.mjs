// The report page of --html in headless Chromium: it opens from disk with
// the network off and no console error, its tooltips and summaries show the
// numbers of the tool's own JSON (volumes rounded as its table rounds them),
// each switch changes what is drawn, and hostile names run nothing. Every
// page is made by the tool from files shaped like real ones
// (sample_market.mjs); html_page_writer only gives a page a title no file
// name can hold.
//   node report_page_test.mjs --tool VOLPROFILE --writer HTML_PAGE_WRITER
//        --puppeteer FOLDER --data DATA_FOLDER [--only TEXT]
// (--only runs the tests whose names hold TEXT.)
// Exits 77 (CTest's skip) when Chromium or puppeteer-core is missing, or 1
// where VOLPROFILE_BROWSER_REQUIRED is set (.ci/run sets it).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { kChromium, launch, loadPuppeteer, openPage } from './browser.mjs';

const kSkip = process.env.VOLPROFILE_BROWSER_REQUIRED ? 1 : 77;

function argument(name) {
  const at = process.argv.indexOf(`--${name}`);
  if (at < 0 || at + 1 >= process.argv.length) throw new Error(`--${name} is missing`);
  return process.argv[at + 1];
}

const tool = argument('tool');
const writer = argument('writer');
const data = argument('data');
if (!fs.existsSync(kChromium)) {
  console.log(`${kSkip === 1 ? 'FAILED' : 'skipped'}: no Chromium at ${kChromium} (scripts/setup --browser installs it)`);
  process.exit(kSkip);
}
const puppeteer = loadPuppeteer(argument('puppeteer'));
if (!puppeteer) {
  console.log(`${kSkip === 1 ? 'FAILED' : 'skipped'}: puppeteer-core is not installed (scripts/install-puppeteer)`);
  process.exit(kSkip);
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'volprofile-page-'));
const inScratch = (name) => path.join(scratch, name);
const sampleMarket = path.join(path.dirname(fileURLToPath(import.meta.url)), 'sample_market.mjs');

// A made-up market file of sample_market.mjs in the scratch folder.
function sample(kind, name, ...counts) {
  const file = inScratch(name);
  execFileSync(process.execPath, [sampleMarket, kind, file, ...counts.map(String)]);
  return file;
}

// The table's volume (and delta) of each row, by price span, per section
// (one per session): what the page must show for the same rows.
function readTable(text) {
  const sections = [];
  let current = null;
  for (const line of text.split('\n')) {
    if (current === null || /^== .* ==$/.test(line)) {
      current = new Map();
      sections.push(current);
    }
    const row = /^[│ ] *(\d[\d.]*(?:-\d[\d.]*)?) +(\d[\d,.]*)(?: +([+-]?\d[\d,.]*))?/.exec(line);
    if (row) current.set(row[1], { volume: row[2], delta: row[3] ?? null });
  }
  return sections.filter((section) => section.size > 0);
}

// The page, the JSON document and the table of one run of the tool.
function runTool(inputs, options, name) {
  const page = inScratch(`${name}.html`);
  const json = inScratch(`${name}.json`);
  execFileSync(tool, [...inputs, ...options, '--format', 'json', '-o', json, '--html', page]);
  const table = execFileSync(tool, [...inputs, ...options, '--width', '200'],
    { encoding: 'utf8', maxBuffer: 1 << 28 });
  return { page, doc: JSON.parse(fs.readFileSync(json, 'utf8')), tables: readTable(table) };
}

function writePage(doc, title, name) {
  const json = inScratch(`${name}.json`);
  const page = inScratch(`${name}.html`);
  fs.writeFileSync(json, JSON.stringify(doc));
  execFileSync(writer, [json, title, page]);
  return page;
}

// What the tooltip shows, field by field.
const tooltipFields = (page) => page.$eval('#tooltip', (tip) => ({
  hidden: tip.hidden,
  heading: tip.querySelector('h2')?.textContent ?? null,
  fields: Object.fromEntries([...tip.querySelectorAll('dd[data-field]')]
    .map((dd) => [dd.dataset.field, dd.textContent])),
}));

// "−1,234.5" as shown back to a number.
const shownNumber = (text) => Number(text.replace(/,/g, '').replace('\u2212', '-').replace(/^\+/, ''));

// A volume as shown: `decimals` decimals, and within half of the last of
// them of the JSON's exact value.
function assertVolume(text, value, decimals, what) {
  assert.equal((text.split('.')[1] ?? '').length, decimals, `${what}: ${text} has ${decimals} decimals`);
  assert.ok(Math.abs(shownNumber(text) - value) <= 0.5 * 10 ** -decimals * (1 + 1e-9),
    `${what}: ${text} is ${value} rounded`);
}

// puppeteer's focus() takes HTML elements only; the chart is an SVG one.
const focusChart = (page) => page.$eval('#chart', (svg) => svg.focus());

const frame = (page) => page.evaluate(() => new Promise((resolve) => {
  requestAnimationFrame(() => requestAnimationFrame(resolve));
}));

// The d of every path of a layer, joined.
const layerDrawing = (page, layer) => page.$$eval(`#chart [data-layer="${layer}"]`,
  (elements) => elements.map((element) => element.getAttribute('d') ?? element.innerHTML).join('|'));

const offeredLayers = (page) => page.$$eval('#layers label[data-layer], #kinds label', (elements) =>
  elements.filter((element) => !element.hidden && !element.closest('fieldset').hidden).map((element) => element.dataset.layer ?? element.dataset.kind));

const priceDecimals = (tick) => (String(tick).split('.')[1] ?? '').length;

// A session of the page's document as the checks want it: the JSON
// profile's rows, total and decimals, and the table's rows.
function sessionOf(profile, table) {
  return {
    rows: profile.levels, total: profile.total_volume, decimals: profile.volume_decimals,
    prices: priceDecimals(profile.tick_size), table,
  };
}

function matchingRow(rows, shownPrice, decimals) {
  const span = (row) => (row.low === row.high ? row.low.toFixed(decimals)
    : `${row.low.toFixed(decimals)}\u2013${row.high.toFixed(decimals)}`);
  return rows.find((row) => span(row) === shownPrice);
}

// Checks the tooltip against the session's JSON rows and its table: the row
// it names exists, its volume, sides, share and imbalances are the JSON's,
// rounded as the table rounds them.
function checkTooltip(shown, session) {
  assert.equal(shown.hidden, false, 'the tooltip shows');
  const { fields } = shown;
  const row = matchingRow(session.rows, fields.price, session.prices);
  assert.ok(row, `a row of the JSON spans ${fields.price}`);
  assertVolume(fields.volume, row.volume, session.decimals, `volume of ${fields.price}`);
  assert.equal(fields.share, `${(100 * row.volume / session.total).toFixed(2)} %`, `share of ${fields.price}`);
  const inTable = session.table?.get(fields.price.replace('\u2013', '-'));
  if (session.table) {
    assert.ok(inTable, `the table has ${fields.price}`);
    assert.equal(fields.volume, inTable.volume, `the table's volume of ${fields.price}`);
  }
  if (row.buying !== undefined) {
    assertVolume(fields.buying, row.buying, session.decimals, `buying of ${fields.price}`);
    assertVolume(fields.selling, row.selling, session.decimals, `selling of ${fields.price}`);
    assertVolume(fields.delta, row.delta, session.decimals, `delta of ${fields.price}`);
    if (inTable) assert.equal(fields.delta.replace('\u2212', '-').replace(/^(?=\d)/, '+').replace(/^\+(?=0(\.0*)?$)/, ''),
      inTable.delta.replace(/^(?=\d)/, '+').replace(/^\+(?=0(\.0*)?$)/, ''), `the table's delta of ${fields.price}`);
    if (row.unknown) assertVolume(fields.unknown, row.unknown, session.decimals, `unknown side of ${fields.price}`);
    else assert.equal(fields.unknown, undefined, `no unknown side at ${fields.price}`);
    const imbalance = [row.buying_imbalance && 'buying', row.selling_imbalance && 'selling'].filter(Boolean).join(' and ');
    assert.equal(fields.imbalance ?? '', imbalance, `imbalance of ${fields.price}`);
  } else {
    for (const side of ['buying', 'selling', 'delta', 'imbalance']) {
      assert.equal(fields[side], undefined, `no ${side} without sides`);
    }
  }
  return row;
}

// Walks rows with the keyboard, then points at each walked row's highlight
// with the mouse: both must show the JSON's numbers for the same row.
async function checkRowsByKeyboardAndPointer(page, session, keys) {
  await focusChart(page);
  const visited = [];
  for (const key of keys) {
    await page.keyboard.press(key);
    await frame(page);
    const row = checkTooltip(await tooltipFields(page), session);
    const box = await page.$eval('#chart .highlight', (element) => {
      const r = element.getBoundingClientRect();
      return { x: r.left + r.width * 0.5, y: r.top + r.height * 0.5 };
    });
    visited.push({ row, box });
  }
  for (const { row, box } of visited) {
    await page.mouse.move(box.x, box.y, { steps: 2 });
    assert.equal(checkTooltip(await tooltipFields(page), session), row, 'the pointer finds the row the keyboard chose');
  }
  return visited.map(({ row }) => row);
}

async function checkQuiet(seen, page, opened) {
  // Errors and dialogs arrive as events: let those of the last actions in.
  await frame(opened);
  assert.deepEqual(seen.errors, [], 'no console error');
  assert.deepEqual(seen.dialogs, [], 'no dialog');
  const pageUrl = new URL(`file://${path.resolve(page)}`).href;
  assert.deepEqual(seen.requests, [pageUrl], 'nothing fetched but the page');
}

// Turns each layer off and on again: off draws nothing, on draws what was
// there.
async function checkSwitches(page, layers) {
  for (const layer of layers) {
    const before = await layerDrawing(page, layer);
    assert.match(before, /M/, `${layer} is drawn`);
    await page.click(`#layers input[name="${layer}"]`);
    await frame(page);
    assert.equal((await layerDrawing(page, layer)).replace(/\|/g, ''), '', `${layer} switched off`);
    await page.click(`#layers input[name="${layer}"]`);
    await frame(page);
    assert.equal(await layerDrawing(page, layer), before, `${layer} back`);
  }
}

// The page as laid out: every text of the chart inside the chart's drawing
// and clear of every other text, no rectangle of negative size, and the
// page itself no wider than the window (the chart may scroll in its box).
async function checkLayout(page, what) {
  const found = await page.evaluate(() => {
    const svg = document.getElementById('chart');
    const [,, width, height] = svg.getAttribute('viewBox').split(' ').map(Number);
    const boxes = [...svg.querySelectorAll('text')].filter((text) => text.textContent !== '')
      .map((text) => {
        const b = text.getBBox();
        return { text: text.textContent, x: b.x, y: b.y, right: b.x + b.width, bottom: b.y + b.height };
      });
    return {
      width, height, boxes,
      negative: [...svg.querySelectorAll('rect')].filter((r) =>
        Number(r.getAttribute('width')) < 0 || Number(r.getAttribute('height')) < 0).map((r) => r.outerHTML),
      pageScroll: document.documentElement.scrollWidth - document.documentElement.clientWidth,
    };
  });
  assert.deepEqual(found.negative, [], `${what}: no rectangle of negative size`);
  assert.ok(found.pageScroll <= 0, `${what}: the page scrolls sideways by ${found.pageScroll} px`);
  const outside = found.boxes.filter((b) => b.x < -0.5 || b.y < -0.5 || b.right > found.width + 0.5 ||
    b.bottom > found.height + 0.5);
  assert.deepEqual(outside.map((b) => b.text), [], `${what}: labels outside the chart (${found.width} by ${found.height})`);
  const overlaps = [];
  found.boxes.forEach((a, i) => found.boxes.slice(i + 1).forEach((b) => {
    if (a.x < b.right - 0.5 && b.x < a.right - 0.5 && a.y < b.bottom - 0.5 && b.y < a.bottom - 0.5) {
      overlaps.push(`${a.text} / ${b.text}`);
    }
  }));
  assert.deepEqual(overlaps.slice(0, 5), [], `${what}: labels overlapping`);
  return found;
}

// The marks drawn, as the browser paints them: each has an entry in view in
// the key or the switches, of its own colour; each line keeps 3:1 or more
// against the page and every bar and band drawn (WCAG's contrast of
// graphics); the points of control, developing and naked, each in a colour
// of its own.
async function checkMarks(page, what) {
  const found = await page.evaluate(() => {
    const rgb = (text) => {
      const m = /rgba?\(([\d.]+), ([\d.]+), ([\d.]+)(?:, ([\d.]+))?\)/.exec(text);
      return m ? { r: +m[1], g: +m[2], b: +m[3], a: m[4] === undefined ? 1 : +m[4] } : null;
    };
    const shown = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
    const marks = [...document.querySelectorAll('#chart [data-layer] ')].filter((element) =>
      element.tagName === 'path' && (element.getAttribute('d') ?? '') !== '').map((element) => {
      const style = getComputedStyle(element);
      const line = style.stroke !== 'none';
      const swatch = [...document.querySelectorAll(`.swatch[data-mark="${element.classList[0]}"]`)].find(shown);
      return {
        name: element.classList[0], line,
        colour: rgb(line ? style.stroke : style.fill),
        key: swatch ? rgb(getComputedStyle(swatch).backgroundColor) : null,
      };
    });
    return { marks, paper: rgb(getComputedStyle(document.documentElement).backgroundColor) };
  });
  const lin = (c) => { const v = c / 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
  const over = (c, under) => (c.a === 1 ? c : {
    r: c.r * c.a + under.r * (1 - c.a), g: c.g * c.a + under.g * (1 - c.a), b: c.b * c.a + under.b * (1 - c.a), a: 1,
  });
  const luminance = (c) => 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
  const contrast = (x, y) => {
    const [a, b] = [luminance(x), luminance(y)].sort((p, q) => q - p);
    return (a + 0.05) / (b + 0.05);
  };
  const same = (x, y) => x && y && Math.abs(x.r - y.r) + Math.abs(x.g - y.g) + Math.abs(x.b - y.b) < 2 && Math.abs(x.a - y.a) < 0.01;
  for (const mark of found.marks) {
    assert.ok(same(mark.key, mark.colour), `${what}: ${mark.name} has an entry of its colour in the key`);
  }
  const fills = [['the page', found.paper], ...found.marks.filter((mark) => !mark.line && mark.name !== 'balance' &&
    !mark.name.startsWith('imbalance')).map((mark) => [mark.name, over(mark.colour, found.paper)])];
  const lines = found.marks.filter((mark) => mark.line);
  for (const line of lines) {
    for (const [name, fill] of fills) {
      const ratio = contrast(line.colour, fill);
      assert.ok(ratio >= 3, `${what}: ${line.name} against ${name} is ${ratio.toFixed(2)}:1`);
    }
  }
  const levels = lines.filter((mark) => ['poc-line', 'dev-poc', 'naked'].includes(mark.name));
  levels.forEach((a, i) => levels.slice(i + 1).forEach((b) => {
    const apart = Math.abs(a.colour.r - b.colour.r) + Math.abs(a.colour.g - b.colour.g) + Math.abs(a.colour.b - b.colour.b);
    assert.ok(apart >= 90, `${what}: ${a.name} and ${b.name} are told apart (${apart})`);
  }));
  return found.marks.map((mark) => mark.name);
}

// The summary a session's header shows on hover.
async function headerSummary(page, index) {
  const header = await page.$$eval('#chart .session-name', (texts, at) => {
    const r = texts[at].getBoundingClientRect();
    return { x: r.left + 4, y: r.top + r.height / 2 };
  }, index);
  await page.mouse.move(header.x, header.y, { steps: 2 });
  return tooltipFields(page);
}

const tests = [];
const test = (name, body) => tests.push({ name, body });

let browser;

test('the page of the ticks opens offline with no error and shows the JSON title and figures', async () => {
  const { page: file, doc, tables } = runTool([path.join(data, 'synthetic_ticks.csv')], ['--tick-size', '0.25'], 'ticks');
  const { page, seen } = await openPage(browser, file);
  await checkQuiet(seen, file, page);
  assert.equal(await page.$eval('#title', (h1) => h1.textContent), doc.title);
  assert.equal(await page.title(), doc.title);
  const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (meta) => meta.content);
  assert.match(policy, /^default-src 'none'; script-src 'sha256-[A-Za-z0-9+/]+=*'/);
  const summary = await page.$eval('#summary', (p) => p.textContent);
  assert.ok(summary.includes('Volume: 646,569'), summary);
  // Kinds and layers the document has no data for are not offered.
  assert.equal(await page.$eval('#kinds', (kinds) => kinds.hidden), true, 'no kinds without sides');
  assert.deepEqual(await offeredLayers(page), ['poc', 'va', ...(doc.volume_nodes.length ? ['nodes'] : [])]);
  const walked = await checkRowsByKeyboardAndPointer(page, sessionOf(doc, tables[0]),
    ['ArrowUp', 'ArrowUp', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown']);
  assert.equal(walked.length, 7);
  // Printed: no controls, no tooltip, a white page.
  await page.emulateMediaType('print');
  const printed = await page.evaluate(() => ({
    controls: getComputedStyle(document.getElementById('controls')).display,
    tooltip: getComputedStyle(document.getElementById('tooltip')).display,
    background: getComputedStyle(document.documentElement).backgroundColor,
  }));
  assert.deepEqual(printed, { controls: 'none', tooltip: 'none', background: 'rgb(255, 255, 255)' });
  await page.emulateMediaType(null);
  await checkQuiet(seen, file, page);
  await page.close();
});

test('spread bars show their volumes rounded to whole numbers, as the table does', async () => {
  const { page: file, doc, tables } = runTool([path.join(data, 'synthetic_bars.csv')], ['--spread', '--rows', '30'], 'bars');
  assert.ok(doc.levels.some((row) => row.low !== row.high), 'rows of several ticks');
  assert.equal(doc.volume_decimals, 0);
  assert.ok(doc.levels.some((row) => !Number.isInteger(row.volume)), 'spread volumes have fractions in the JSON');
  const { page, seen } = await openPage(browser, file);
  await checkRowsByKeyboardAndPointer(page, sessionOf(doc, tables[0]),
    ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp']);
  await checkQuiet(seen, file, page);
  await page.close();
});

test('trades with sides: every row\'s sides and imbalances, the kinds, the imbalance switch', async () => {
  const ticks = sample('side-ticks', 'sides.csv', 30000, 1);
  const { page: file, doc, tables } = runTool([ticks], ['--tick-size', '0.1', '--ticks-per-row', '10'], 'sides');
  assert.ok(doc.order_flow, 'the JSON has order flow');
  assert.equal(doc.volume_decimals, 4);
  const { page, seen } = await openPage(browser, file);
  assert.deepEqual(await offeredLayers(page), ['volume', 'delta', 'bidask', 'poc', 'va',
    ...(doc.volume_nodes.length ? ['nodes'] : []), 'imbalances']);
  const summary = await page.$eval('#summary', (p) => p.textContent);
  const flow = Object.fromEntries(summary.split(' \u00b7 ').map((part) => part.split(': ')));
  for (const [side, name] of [['buying', 'Buying'], ['selling', 'Selling'], ['unknown', 'Side unknown'], ['delta', 'Delta']]) {
    assertVolume(flow[name], doc.order_flow[side], 4, `the summary's ${side}`);
  }
  // Every row, bottom to top, by keyboard (the first arrow picks the point
  // of control's row).
  const session = sessionOf(doc, tables[0]);
  const poc = doc.point_of_control.index;
  const keys = ['ArrowUp', ...Array(poc).fill('ArrowDown'), ...Array(doc.levels.length - 1).fill('ArrowUp')];
  await focusChart(page);
  const seenRows = [];
  for (const key of keys) {
    await page.keyboard.press(key);
    seenRows.push(checkTooltip(await tooltipFields(page), session));
  }
  assert.deepEqual(seenRows.slice(poc), doc.levels, 'every row, in order');
  assert.ok(doc.levels.some((row) => row.buying_imbalance) && doc.levels.some((row) => row.selling_imbalance),
    'imbalances of both sides were checked');
  assert.ok(doc.levels.some((row) => row.unknown > 0) && doc.levels.some((row) => row.unknown === 0),
    'rows with and without volume of unknown side were checked');
  const drawings = new Set();
  for (const kind of ['delta', 'bidask', 'volume']) {
    await page.click(`#kinds input[value="${kind}"]`);
    await frame(page);
    drawings.add(await layerDrawing(page, 'bars'));
    await checkSwitches(page, ['imbalances']);
  }
  assert.equal(drawings.size, 3, 'each kind draws other bars');
  // One mark per imbalanced side of a row.
  const marks = (await layerDrawing(page, 'imbalances')).match(/M/g).length;
  assert.equal(marks, doc.levels.filter((row) => row.buying_imbalance).length +
    doc.levels.filter((row) => row.selling_imbalance).length);
  await checkQuiet(seen, file, page);
  await page.close();
});

test('a week of one-minute bars by session: tooltips, summaries, developing levels, naked POCs, zoom', async () => {
  const bars = sample('week-bars', 'week.csv', 3);
  const { page: file, doc, tables } = runTool([bars], ['--tick-size', '0.25', '--tz', 'America/New_York',
    '--session', 'day', '--session-start', '18:00', '--developing', '1h'], 'week');
  assert.equal(doc.length, 3);
  assert.equal(tables.length, 3);
  const sessions = doc.map((entry, index) => sessionOf(entry.profile, tables[index]));
  const { page, seen } = await openPage(browser, file);
  assert.equal(await page.$eval('#kinds', (kinds) => kinds.hidden), true, 'no kinds without sides');
  assert.deepEqual(await offeredLayers(page), ['poc', 'va',
    ...(doc.some((entry) => entry.profile.volume_nodes.length) ? ['nodes'] : []), 'developing', 'price', 'naked']);
  // The keyboard starts in the first session; right arrows move on.
  await focusChart(page);
  for (const [index, key] of [[0, 'ArrowUp'], [0, 'ArrowDown'], [1, 'ArrowRight'], [1, 'ArrowUp'], [2, 'ArrowRight']]) {
    await page.keyboard.press(key);
    const shown = await tooltipFields(page);
    assert.equal(shown.heading, doc[index].session.name);
    checkTooltip(shown, sessions[index]);
  }
  await checkSwitches(page, ['poc', 'va', 'developing', 'naked', 'price']);
  // The price layer: each session's candle, its wick from high to low and
  // its body from open to close.
  const candles = await page.evaluate(() => ['price-range', 'price-body'].map((name) =>
    [...document.querySelector(`#chart .${name}`).getAttribute('d').matchAll(/M([\d.]+) ([\d.]+)V([\d.]+)/g)]
      .map((m) => m.slice(1).map(Number))));
  assert.equal(candles[0].length, doc.length);
  assert.equal(candles[1].length, doc.length);
  doc.forEach((entry, i) => {
    const [wick, body] = [candles[0][i], candles[1][i]];
    assert.ok(wick[1] <= body[1] && body[2] <= wick[2] && wick[2] - wick[1] > 20, `the candle of ${entry.session.name}`);
  });
  assert.match(await page.$eval('#summary', (p) => p.textContent), /Times in America\/New_York\./);
  const starts = await page.$$eval('#chart .axis-label', (texts) => texts.map((text) => text.textContent)
    .filter((label) => label.startsWith('from')));
  assert.equal(starts.length, doc.length);
  assert.ok(starts.every((label) => /^from \d\d-\d\d 18:00 EDT$/.test(label)), starts.join());
  const marks = await checkMarks(page, 'a week of bars');
  for (const mark of ['bar-area', 'bar-outside', 'bar-poc', 'poc-line', 'dev-poc', 'dev-area', 'naked']) {
    assert.ok(marks.includes(mark), `a week of bars draws ${mark}`);
  }
  await checkLayout(page, 'a week of bars');
  // At a phone's width the page still fits and every label left is clear.
  await page.setViewport({ width: 390, height: 800 });
  await frame(page);
  await frame(page);
  await checkLayout(page, 'a week of bars at 390 px');
  await checkMarks(page, 'a week of bars at 390 px');
  await page.setViewport({ width: 1280, height: 800 });
  await frame(page);
  await frame(page);
  // A line of the developing point of control through every step of each
  // session, and a ray from each point of control but the last session's
  // (which no later session can reach) to the session that reached it.
  const devPoc = await page.$eval('#chart .dev-poc', (p) => p.getAttribute('d'));
  assert.equal(devPoc.match(/[ML]/g).length, doc.reduce((sum, entry) => sum + entry.developing.length, 0));
  assert.ok(doc.every((entry) => entry.developing.length >= 20), 'an hour-long step of a 23-hour session');
  const rays = await page.$eval('#chart .naked', (p) => p.getAttribute('d'));
  assert.equal(rays.match(/M/g).length, doc.length - 1);
  // A session's summary on its header.
  for (const index of [0, 2]) {
    const summary = await headerSummary(page, index);
    const { profile, ohlc, session } = doc[index];
    assert.equal(summary.heading, session.name);
    assertVolume(summary.fields.total, profile.total_volume, 0, 'the session total');
    // Times on New York's clock, with UTC as the document has it.
    assert.equal(summary.fields['start-utc'], session.start);
    assert.equal(session.zone, 'America/New_York');
    const start = new Date(session.start);
    const newYork = new Date(start.getTime() - 4 * 3600 * 1000).toISOString();
    assert.equal(summary.fields.start, `${newYork.slice(0, 10)} ${newYork.slice(11, 16)} EDT`);
    assert.equal(summary.fields.start.slice(11), '18:00 EDT', 'sessions from 18:00 New York time');
    assert.equal(summary.fields['open-high'], `${ohlc.open.toFixed(2)}, ${ohlc.high.toFixed(2)}`);
    assert.equal(summary.fields['low-close'], `${ohlc.low.toFixed(2)}, ${ohlc.close.toFixed(2)}`);
    assert.equal(summary.fields.poc, matchingRow(profile.levels, summary.fields.poc, 2) &&
      `${profile.point_of_control.low.toFixed(2)}\u2013${profile.point_of_control.high.toFixed(2)}`);
  }
  // The wheel zooms and dragging moves the price axis.
  const chart = await page.$eval('#chart', (svg) => {
    const r = svg.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  const unzoomed = await layerDrawing(page, 'bars');
  await page.mouse.move(chart.x, chart.y);
  await page.mouse.wheel({ deltaY: -300 });
  await frame(page);
  const zoomed = await layerDrawing(page, 'bars');
  assert.notEqual(zoomed, unzoomed, 'the wheel zooms');
  const axis = () => page.$$eval('#chart .axis-label', (texts) => texts.map((text) => text.textContent).join());
  const axisBefore = await axis();
  await page.mouse.down();
  await page.mouse.move(chart.x, chart.y + 80, { steps: 4 });
  await page.mouse.up();
  await frame(page);
  assert.notEqual(await layerDrawing(page, 'bars'), zoomed, 'dragging moves');
  assert.notEqual(await axis(), axisBefore, 'dragging moves the axis');
  await page.click('#zoom-reset');
  await frame(page);
  assert.equal(await layerDrawing(page, 'bars'), unzoomed, 'reset');
  await page.click('#zoom-in');
  await frame(page);
  assert.notEqual(await layerDrawing(page, 'bars'), unzoomed, 'zoomed');
  await page.click('#zoom-reset');
  await frame(page);
  assert.equal(await layerDrawing(page, 'bars'), unzoomed, 'reset');
  await checkQuiet(seen, file, page);
  await page.close();
});

test('each session\'s volumes keep their own decimals: 0.1 + 0.2 shows as 0.30', async () => {
  const csv = inScratch('decimals.csv');
  fs.writeFileSync(csv, 'time,price,size\n2026-03-16T10:00:00Z,1.00,0.1\n2026-03-16T10:00:01Z,1.00,0.2\n' +
    '2026-03-16T10:00:02Z,1.01,0.25\n2026-03-17T10:00:00Z,1.01,0.7\n');
  const { page: file, doc, tables } = runTool([csv], ['--session', 'day'], 'decimals');
  assert.deepEqual(doc.map((entry) => entry.profile.volume_decimals), [2, 1]);
  assert.equal(doc[0].profile.levels[0].volume, 0.3, 'decimal volumes are summed exactly');
  const { page, seen } = await openPage(browser, file);
  await focusChart(page);
  await page.keyboard.press('ArrowUp'); // the first session's point of control, 1.00
  const first = await tooltipFields(page);
  assert.equal(first.fields.volume, '0.30');
  checkTooltip(first, sessionOf(doc[0].profile, tables[0]));
  await page.keyboard.press('ArrowRight');
  const second = await tooltipFields(page);
  assert.equal(second.fields.volume, '0.7');
  assert.equal((await headerSummary(page, 0)).fields.total, '0.55');
  await checkQuiet(seen, file, page);
  await page.close();
});

test('--last: a point of control of a session left out still shows as a naked ray', async () => {
  // 03-16's point of control (10.00) stays naked until 03-19 reaches it;
  // 03-17's is reached by 03-18; 03-18's by none.
  const csv = inScratch('last.csv');
  fs.writeFileSync(csv, 'time,price,size\n' + [
    '2026-03-16T10:00:00Z,10.00,9', '2026-03-16T11:00:00Z,10.01,1', '2026-03-17T10:00:00Z,12.00,9',
    '2026-03-17T11:00:00Z,12.01,1', '2026-03-18T10:00:00Z,12.00,1', '2026-03-18T11:00:00Z,12.50,9',
    '2026-03-19T10:00:00Z,10.00,1', '2026-03-19T11:00:00Z,11.00,9'].join('\n') + '\n');
  const { page: file, doc } = runTool([csv], ['--session', 'day', '--last', '2'], 'last');
  assert.deepEqual(doc.map((entry) => entry.session.name), ['2026-03-18', '2026-03-19']);
  assert.deepEqual(doc[0].naked_points_of_control, [{ price: 10, session: '2026-03-16' }]);
  const { page, seen } = await openPage(browser, file);
  const rays = await page.evaluate(() => {
    const frame = document.querySelector('#chart .frame').getBBox();
    const d = document.querySelector('#chart .naked').getAttribute('d');
    return { left: frame.x, width: frame.width, rays: [...d.matchAll(/M([\d.]+) ([\d.]+)h([\d.]+)/g)].map((m) => m.slice(1).map(Number)) };
  });
  // 03-18's own across 03-19 to the right edge, and 03-16's from the left
  // edge to the middle of 03-19, which reached it.
  assert.equal(rays.rays.length, 2, JSON.stringify(rays));
  const [own, earlier] = rays.rays;
  const column = rays.width / 2;
  assert.ok(Math.abs(own[0] - (rays.left + column)) < 0.2 && Math.abs(own[0] + own[2] - (rays.left + rays.width)) < 0.2,
    JSON.stringify(own));
  assert.ok(Math.abs(earlier[0] - rays.left) < 0.2 && Math.abs(earlier[0] + earlier[2] - (rays.left + 1.5 * column)) < 0.2,
    JSON.stringify(earlier));
  assert.ok(earlier[1] > own[1], '10.00 is below 12.50');
  await checkQuiet(seen, file, page);
  await page.close();
});

test('TPO profiles: counts, letters and the initial balance of each session', async () => {
  const bars = sample('week-bars', 'week-tpo.csv', 3);
  const { page: file, doc } = runTool([bars], ['--tick-size', '0.25', '--tz', 'America/New_York',
    '--session', 'day', '--session-start', '18:00', '--profile', 'tpo', '--period', '1h'], 'tpo');
  assert.equal(doc.length, 3);
  const { page, seen } = await openPage(browser, file);
  // Counts are the one kind; no volume, so no volume layers.
  assert.equal(await page.$eval('#kinds', (kinds) => kinds.hidden), true);
  assert.equal(await page.$eval('#kinds input[value="tpo"]', (input) => input.checked), true);
  assert.deepEqual(await offeredLayers(page), ['poc', 'va', 'balance', 'price']);
  await focusChart(page);
  for (const [index, key] of [[0, 'ArrowUp'], [0, 'ArrowUp'], [1, 'ArrowRight'], [1, 'ArrowDown'], [2, 'ArrowRight']]) {
    await page.keyboard.press(key);
    const { hidden, heading, fields } = await tooltipFields(page);
    assert.equal(hidden, false);
    assert.equal(heading, doc[index].session.name);
    const { tpo } = doc[index];
    const row = matchingRow(tpo.rows, fields.price, 2);
    assert.ok(row, `a TPO row spans ${fields.price}`);
    assert.equal(fields.tpo, String(row.count));
    assert.equal(fields.letters, row.letters);
    assert.equal(fields.share, `${(100 * row.count / tpo.total_count).toFixed(2)} %`);
    assert.equal(fields.volume, undefined, 'no volume in a TPO profile');
  }
  for (const index of [0, 2]) {
    const { fields } = await headerSummary(page, index);
    const { tpo } = doc[index];
    assert.equal(fields.total, String(tpo.total_count));
    assert.equal(fields.period, '1h');
    assert.equal(fields['initial-balance'],
      `${tpo.initial_balance.low.toFixed(2)}\u2013${tpo.initial_balance.high.toFixed(2)}`);
  }
  await checkSwitches(page, ['poc', 'va', 'balance']);
  // Rows of under 7.5 px are too thin for letters: bars of the counts stand
  // in until the zoom makes them taller.
  const shownLetters = () => page.$$eval('#chart .letters text', (texts) => texts.map((text) => text.textContent));
  assert.deepEqual(await shownLetters(), []);
  assert.match(await layerDrawing(page, 'bars'), /M/, 'bars of the counts');
  for (let i = 0; i < 4; ++i) await page.click('#zoom-in');
  await frame(page);
  const letters = await shownLetters();
  assert.ok(letters.length > 10, `${letters.length} rows of letters`);
  const all = doc.flatMap((entry) => entry.tpo.rows.map((row) => row.letters));
  assert.ok(letters.every((text) => all.includes(text) ||
    (text.endsWith('\u2026') && all.some((full) => full.startsWith(text.slice(0, -1))))), 'the rows\' letters');
  assert.equal((await layerDrawing(page, 'bars')).replace(/\|/g, ''), '', 'no bars under the letters');
  await checkQuiet(seen, file, page);
  await page.close();
});

test('sessions with sides: the kinds and each session\'s order flow', async () => {
  const ticks = sample('side-ticks', 'sides3.csv', 30000, 3);
  const options = ['--tick-size', '0.1', '--ticks-per-row', '10'];
  const { page: file, doc } = runTool([ticks], [...options, '--session', 'day', '--developing', '1h'], 'sides-sessions');
  assert.ok(doc.every((entry) => entry.profile.order_flow), 'each session has its order flow');
  const { page, seen } = await openPage(browser, file);
  assert.deepEqual((await offeredLayers(page)).slice(0, 3), ['volume', 'delta', 'bidask']);
  await focusChart(page);
  for (const [index, key] of [[0, 'ArrowUp'], [1, 'ArrowRight'], [1, 'ArrowDown'], [2, 'ArrowRight']]) {
    await page.keyboard.press(key);
    checkTooltip(await tooltipFields(page), sessionOf(doc[index].profile, null));
  }
  for (const index of [0, 1, 2]) {
    const summary = await headerSummary(page, index);
    for (const side of ['buying', 'selling', 'delta']) {
      assertVolume(summary.fields[`session-${side}`], doc[index].profile.order_flow[side], 4, `${side} of session ${index}`);
    }
  }
  const drawings = new Set();
  const buying = () => page.$eval('#chart .bar-buy', (path) => getComputedStyle(path).fill);
  const green = await buying();
  for (const palette of ['red and green', 'blue and orange']) {
    if (palette !== 'red and green') await page.click('#palette');
    for (const kind of ['delta', 'bidask', 'volume']) {
      await page.click(`#kinds input[value="${kind}"]`);
      await frame(page);
      drawings.add(await layerDrawing(page, 'bars'));
      const marks = await checkMarks(page, `${kind} in ${palette}`);
      for (const mark of ['bar-buy', 'bar-sell', 'poc-line', 'dev-poc', 'naked']) {
        assert.ok(marks.includes(mark), `${kind} in ${palette} draws ${mark}`);
      }
      await checkLayout(page, `${kind} in ${palette}`);
    }
  }
  assert.notEqual(await buying(), green, 'the palette changes the sides\' colours');
  // The volume view splits each bar into its sides.
  assert.ok(!(await checkMarks(page, 'volume')).includes('bar-area'), 'no bar of one colour where sides were read');
  assert.equal(drawings.size, 3, 'each kind draws other bars');
  await checkQuiet(seen, file, page);
  await page.close();
});

test('hostile file names, symbols and titles run nothing and show as text', async () => {
  const hostileFile = '"><img src=x onerror=alert(1)><svg onload=alert(2)>&amp;<!--.csv';
  const csv = inScratch(hostileFile);
  fs.copyFileSync(path.join(data, 'synthetic_bars.csv'), csv);
  const single = runTool([csv], [], 'hostile-file');
  assert.ok(single.doc.title.includes(hostileFile));
  // A symbol column: the symbol heads each session in the page.
  // "</script" ends the data element before a space, a slash or ">",
  // whatever the case.
  const symbol = '</script><img src=x onerror=alert(1)>\u2028<!--<script>alert(3)</script>' +
    '</SCRIPT ><svg onload=alert(5)></script/x><img src=y onerror=alert(6)>';
  const symbols = inScratch('<svg onload=alert(4)>.csv');
  fs.writeFileSync(symbols, `time,symbol,price,size\n2026-03-16T10:00:00Z,${symbol},1.00,5\n` +
    `2026-03-16T10:00:01Z,${symbol},1.01,3\n2026-03-17T10:00:00Z,${symbol},1.02,3\n`);
  const bySymbol = runTool([symbols], ['--session', 'day'], 'hostile-symbol');
  assert.equal(bySymbol.doc[0].symbol, symbol);
  const script = '</script><img src=x onerror=alert(1)>';
  const titled = writePage(bySymbol.doc, script, 'hostile-title');
  const pages = [
    [single.page, single.doc.title, null],
    [bySymbol.page, `Volume profile of <svg onload=alert(4)>.csv`, `${symbol} 2026-03-16`],
    [titled, script, `${symbol} 2026-03-16`],
  ];
  for (const [page, title, heading] of pages) {
    const opened = await openPage(browser, page);
    // The data element was read whole: the page drew its profiles.
    assert.equal(await opened.page.$eval('#message', (p) => p.hidden), true, 'no message');
    assert.ok(await opened.page.$eval('#chart .bar-area', (bars) => bars.getAttribute('d').length > 0), 'bars drawn');
    await checkQuiet(opened.seen, page, opened.page);
    assert.equal(await opened.page.title(), title);
    assert.equal(await opened.page.$eval('#title', (h1) => h1.textContent), title);
    assert.equal(await opened.page.$$eval('img, body svg svg, iframe, object', (found) => found.length), 0, 'no element injected');
    assert.equal(await opened.page.$$eval('script', (found) => found.length), 2, 'no script injected');
    if (heading) {
      await focusChart(opened.page);
      await opened.page.keyboard.press('ArrowUp');
      assert.equal((await tooltipFields(opened.page)).heading, heading);
      assert.equal(await opened.page.$eval('#chart .session-name', (text) => text.textContent), heading);
    }
    await checkQuiet(opened.seen, page, opened.page);
    await opened.page.close();
  }
});

test('60 sessions of 1,000 rows draw with a few hundred elements', async () => {
  const csv = inScratch('wide.csv');
  const lines = ['time,price,size'];
  for (let day = 0; day < 60; ++day) {
    const date = new Date(Date.UTC(2026, 0, 1 + day)).toISOString().slice(0, 10);
    for (let i = 0; i < 1000; ++i) {
      lines.push(`${date}T${String(10 + Math.floor(i / 120)).padStart(2, '0')}:${String(Math.floor(i / 2) % 60).padStart(2, '0')}:00Z,` +
        `${100 + i},${1 + ((i * 7919 + day * 31) % 1000)}`);
    }
  }
  fs.writeFileSync(csv, lines.join('\n') + '\n');
  const { page: file, doc, tables } = runTool([csv], ['--session', 'day', '--tick-size', '1', '--ticks-per-row', '1'], 'wide');
  assert.equal(doc.length, 60);
  assert.ok(doc.every((entry) => entry.profile.levels.length === 1000), '1,000 rows a session');
  const { page, seen } = await openPage(browser, file);
  const counts = await page.evaluate(() => ({
    elements: document.querySelectorAll('#chart *').length,
    rendered: document.body.dataset.rendered,
  }));
  assert.equal(counts.rendered, 'true');
  assert.ok(counts.elements < 400, `${counts.elements} elements in the chart`);
  await focusChart(page);
  // The first arrow picks a row of the first session, the next two move on.
  for (let i = 0; i < 3; ++i) await page.keyboard.press('ArrowRight');
  const shown = await tooltipFields(page);
  assert.equal(shown.heading, doc[2].session.name);
  checkTooltip(shown, sessionOf(doc[2].profile, tables[2]));
  await checkQuiet(seen, file, page);
  await page.close();
});

test('a week of 30-minute TPO periods: letters readable at the first zoom, the POC outlined', async () => {
  const bars = sample('week-bars', 'week-tpo30.csv', 5);
  const { page: file, doc } = runTool([bars], ['--tick-size', '0.25', '--tz', 'America/New_York',
    '--session', 'day', '--session-start', '18:00', '--profile', 'tpo', '--period', '30m'], 'tpo30');
  assert.equal(doc.length, 5);
  assert.ok(doc.every((entry) => entry.session.zone === 'America/New_York'), 'the zone of the sessions\' clock');
  const { page, seen } = await openPage(browser, file);
  assert.match(await page.$eval('#summary', (p) => p.textContent), /Times in America\/New_York\./);
  const shown = await page.evaluate(() => [...document.querySelectorAll('#chart .letters text')].map((text) => ({
    text: text.textContent, size: parseFloat(getComputedStyle(text).fontSize), family: getComputedStyle(text).fontFamily,
  })));
  const rows = doc.reduce((sum, entry) => sum + entry.tpo.rows.length, 0);
  assert.equal(shown.length, rows, 'every row\'s letters');
  assert.ok(shown.every((letter) => letter.size >= 6), `letters of ${Math.min(...shown.map((letter) => letter.size))} px`);
  assert.match(shown[0].family, /mono/i);
  const all = new Set(doc.flatMap((entry) => entry.tpo.rows.map((row) => row.letters)));
  assert.ok(shown.filter((letter) => all.has(letter.text)).length >= rows * 0.9, 'most rows\' letters whole');
  await checkLayout(page, 'TPO letters');
  // The price layer, off at first over the letters: each period's range at
  // its time across the column.
  assert.equal((await layerDrawing(page, 'price')).replace(/\|/g, ''), '');
  await page.click('#layers input[name="price"]');
  await frame(page);
  const ranges = (await layerDrawing(page, 'price')).match(/M/g).length;
  assert.equal(ranges, doc.reduce((sum, entry) => sum + entry.tpo.periods.length, 0));
  await checkSwitches(page, ['price']);
  assert.deepEqual(await offeredLayers(page), ['poc', 'va', 'balance', 'price']);
  await checkMarks(page, 'TPO letters');
  // The point of control: an outline about its row, no line through it.
  const poc = await page.$eval('#chart .poc-line', (path) => path.getAttribute('d'));
  assert.equal(poc.match(/M/g).length, doc.length);
  assert.ok(poc.split('M').slice(1).every((part) => /h[\d.]+v[\d.]+h-[\d.]+z/.test(part)), poc);
  await checkQuiet(seen, file, page);
  await page.close();
});

test('volume nodes: brackets at the profile\'s edge, lines across only when asked', async () => {
  const bars = sample('week-bars', 'week-nodes.csv', 5);
  const { page: file, doc } = runTool([bars], ['--tick-size', '0.25', '--tz', 'America/New_York',
    '--session', 'day', '--session-start', '18:00'], 'nodes');
  const nodes = doc.reduce((sum, entry) => sum + entry.profile.volume_nodes.length, 0);
  assert.ok(nodes >= 5, `${nodes} nodes`);
  const { page, seen } = await openPage(browser, file);
  const lengths = async () => {
    const d = await layerDrawing(page, 'nodes');
    return [...d.matchAll(/M[\d.]+ [\d.]+h([\d.]+)/g)].map((m) => Number(m[1]));
  };
  const brackets = await lengths();
  assert.equal(brackets.length, nodes);
  assert.ok(brackets.every((length) => length <= 6), 'short marks at the edge');
  await page.click('#node-lines');
  await frame(page);
  const across = await lengths();
  assert.equal(across.length, nodes);
  assert.ok(across.every((length) => length > 100), 'lines across the column');
  await checkQuiet(seen, file, page);
  await page.close();
});

// The sessions SVG as Chromium lays it out: every text inside the picture
// and clear of the others, each level line 3:1 or more against the white
// ground and every bar (at its opacity), the three points of control in
// colours of their own; returns the marks counted by class.
async function checkSvg(file, what) {
  const page = await browser.newPage();
  await page.setOfflineMode(true);
  await page.goto(new URL(`file://${path.resolve(file)}`).href, { waitUntil: 'load' });
  const found = await page.evaluate(() => {
    const svg = document.querySelector('svg');
    const [,, width, height] = svg.getAttribute('viewBox').split(' ').map(Number);
    const texts = [...svg.querySelectorAll('text')].map((text) => {
      const b = text.getBBox();
      return { text: text.textContent, x: b.x, y: b.y, right: b.x + b.width, bottom: b.y + b.height };
    });
    const colour = (element, property) => getComputedStyle(element)[property];
    const fills = [...new Set([...svg.querySelectorAll('rect')].filter((r) => r.getAttribute('fill') !== 'none')
      .map((r) => `${colour(r, 'fill')}|${r.getAttribute('fill-opacity') ?? 1}`))];
    const lines = [...svg.querySelectorAll('[class]')].filter((e) => ['line', 'polyline', 'path'].includes(e.tagName))
      .map((e) => ({ name: e.getAttribute('class'), stroke: colour(e, 'stroke') }));
    const counts = {};
    for (const e of svg.querySelectorAll('[class]')) counts[e.getAttribute('class')] = (counts[e.getAttribute('class')] ?? 0) + 1;
    return { width, height, texts, fills, lines, counts };
  });
  await page.close();
  const outside = found.texts.filter((b) => b.x < -0.5 || b.y < -0.5 || b.right > found.width + 0.5 || b.bottom > found.height + 0.5);
  assert.deepEqual(outside.map((b) => b.text), [], `${what}: labels outside the picture (${found.width} wide)`);
  const overlaps = [];
  found.texts.forEach((a, i) => found.texts.slice(i + 1).forEach((b) => {
    if (a.x < b.right - 0.5 && b.x < a.right - 0.5 && a.y < b.bottom - 0.5 && b.y < a.bottom - 0.5) overlaps.push(`${a.text} / ${b.text}`);
  }));
  assert.deepEqual(overlaps.slice(0, 5), [], `${what}: labels overlapping`);
  const rgb = (text) => text.match(/[\d.]+/g).slice(0, 3).map(Number);
  const lin = (c) => { const v = c / 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
  const luminance = ([r, g, b]) => 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  const contrast = (x, y) => {
    const [a, b] = [luminance(x), luminance(y)].sort((p, q) => q - p);
    return (a + 0.05) / (b + 0.05);
  };
  const grounds = found.fills.map((fill) => {
    const [paint, opacity] = fill.split('|');
    return [paint, rgb(paint).map((c) => c * Number(opacity) + 255 * (1 - Number(opacity)))];
  });
  const levels = ['poc', 'dev-poc', 'dev-va', 'va-edge', 'naked', 'node-high', 'node-low'];
  for (const line of found.lines.filter((l) => levels.includes(l.name))) {
    for (const [name, ground] of grounds) {
      const ratio = contrast(rgb(line.stroke), ground);
      assert.ok(ratio >= 3, `${what}: ${line.name} (${line.stroke}) against ${name} is ${ratio.toFixed(2)}:1`);
    }
  }
  const pocs = ['poc', 'dev-poc', 'naked'].map((name) => found.lines.find((l) => l.name === name)?.stroke).filter(Boolean);
  assert.equal(new Set(pocs).size, pocs.length, `${what}: ${pocs.join(', ')}`);
  return found.counts;
}

test('the sessions SVG: labels inside and apart, lines told from every bar, nodes and imbalances per column', async () => {
  const ticks = sample('side-ticks', 'svg-sides.csv', 40000, 5);
  const csv = inScratch('svg-naked.csv');
  // Two points of control left naked a tick apart, far from the last
  // session: their labels in the right margin, one under the other.
  fs.writeFileSync(csv, 'time,price,size\n' + ['2026-03-16T10:00:00Z,42107.0,9', '2026-03-16T11:00:00Z,42000.0,1',
    '2026-03-17T10:00:00Z,42106.5,9', '2026-03-17T11:00:00Z,42000.5,1', '2026-03-18T10:00:00Z,42000.0,9',
    '2026-03-18T11:00:00Z,42001.0,1'].join('\n') + '\n');
  const base = ['--tick-size', '0.1', '--ticks-per-row', '10', '--session', 'day', '--developing', '1h'];
  const cases = [[[csv], ['--tick-size', '0.5', '--ticks-per-row', '1', '--session', 'day'], 'svg-naked', 'volume']];
  for (const palette of ['green-red', 'blue-orange']) {
    for (const view of ['volume', 'delta', 'bidask']) {
      cases.push([[ticks], [...base, '--profile', view, '--palette', palette], `svg-${view}-${palette}`, view]);
    }
  }
  for (const [inputs, options, name, view] of cases) {
    const svg = inScratch(`${name}.svg`);
    const json = inScratch(`${name}.json`);
    execFileSync(tool, [...inputs, ...options, '--svg', svg, '--format', 'json', '-o', json]);
    const doc = JSON.parse(fs.readFileSync(json, 'utf8'));
    const counts = await checkSvg(svg, name);
    if (name === 'svg-naked') {
      assert.equal(counts['naked-label'], 2, 'both naked points of control labelled');
      continue;
    }
    // Each session's nodes and imbalances, as the JSON has them.
    const nodes = doc.reduce((sum, entry) => sum + entry.profile.volume_nodes.length, 0);
    assert.equal((counts['node-high'] ?? 0) + (counts['node-low'] ?? 0), nodes, `${name}: a bracket per node`);
    const levels = doc.flatMap((entry) => entry.profile.levels);
    assert.equal(counts['imbalance-buy'] ?? 0, levels.filter((row) => row.buying_imbalance).length, `${name}: buying imbalances`);
    assert.equal(counts['imbalance-sell'] ?? 0, levels.filter((row) => row.selling_imbalance).length, `${name}: selling imbalances`);
    assert.ok(nodes > 0 && counts['imbalance-buy'] > 0 && counts['dev-poc'] === doc.length, `${name} draws them all (${view})`);
  }
});

test('600 daily sessions: every column wide enough for its bars, the chart scrolls and the page does not', async () => {
  const csv = inScratch('year.csv');
  const lines = ['time,price,size'];
  for (let day = 0; day < 600; ++day) {
    const date = new Date(Date.UTC(2024, 0, 1 + day)).toISOString().slice(0, 10);
    for (let i = 0; i < 12; ++i) lines.push(`${date}T1${i % 10}:00:00Z,${100 + ((i * 7 + day) % 24)},${1 + i}`);
  }
  fs.writeFileSync(csv, lines.join('\n') + '\n');
  const { page: file, doc } = runTool([csv], ['--session', 'day', '--tick-size', '1'], 'year');
  assert.equal(doc.length, 600);
  for (const viewport of [{ width: 1280, height: 800 }, { width: 390, height: 800 }]) {
    const { page, seen } = await openPage(browser, file, viewport);
    await focusChart(page);
    for (let i = 0; i < 3; ++i) await page.keyboard.press('ArrowRight');
    await frame(page);
    await checkLayout(page, `600 sessions at ${viewport.width} px`);
    const drawn = await page.evaluate(() => {
      const frameD = document.querySelector('#chart .frame').getAttribute('d');
      const edges = [...frameD.matchAll(/M([\d.]+) [\d.]+[hv]/g)].map((m) => Number(m[1]));
      const box = document.getElementById('chart-box');
      const bars = [...document.querySelectorAll('#chart [data-layer="bars"]')].map((p) => p.getAttribute('d')).join('');
      return {
        columns: edges.slice(1).map((x, i) => x - edges[i]),
        widths: [...bars.matchAll(/h(-?[\d.]+)/g)].map((m) => Number(m[1])),
        scrolls: box.scrollWidth > box.clientWidth,
        highlight: Number(document.querySelector('#chart .highlight').getAttribute('width')),
      };
    });
    assert.equal(drawn.columns.length, 599, 'a border between each two sessions');
    assert.ok(Math.min(...drawn.columns) >= 15.9, `columns of ${Math.min(...drawn.columns)} px, not 16 or more`);
    // Each session's busiest row is a bar of most of its column.
    assert.ok(drawn.widths.filter((w) => w >= 6).length >= 600, 'a bar of 6 px or more in each session');
    assert.ok(drawn.highlight > 0, `the chosen row's outline is ${drawn.highlight} wide`);
    assert.ok(drawn.scrolls, 'the chart scrolls in its box');
    // The third session is in view and under the tooltip.
    assert.equal((await tooltipFields(page)).heading, doc[2].session.name);
    // Scrolled to the end, the price labels are still at the box's left.
    const labelsAt = await page.evaluate(async () => {
      const box = document.getElementById('chart-box');
      box.scrollLeft = box.scrollWidth;
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      const label = document.querySelector('#chart .price-axis .axis-label').getBoundingClientRect();
      const shown = box.getBoundingClientRect();
      return { label: label.left, box: shown.left, scrolled: box.scrollLeft };
    });
    assert.ok(labelsAt.scrolled > 0 && labelsAt.label >= labelsAt.box && labelsAt.label < labelsAt.box + 80,
      `price labels at ${JSON.stringify(labelsAt)}`);
    await checkQuiet(seen, file, page);
    await page.close();
  }
});

let passed = 0;
let failed = 0;
const launched = await launch(puppeteer);
browser = launched.browser;
try {
  const only = process.argv.includes('--only') ? argument('only') : '';
  for (const { name, body } of tests.filter((entry) => entry.name.includes(only))) {
    try {
      await body();
      ++passed;
      console.log(`ok: ${name}`);
    } catch (error) {
      ++failed;
      console.log(`FAILED: ${name}\n${error.stack}`);
    }
  }
} finally {
  await launched.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
