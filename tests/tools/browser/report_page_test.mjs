// The report page of --html in headless Chromium: it opens from disk with
// the network off and no console error, its tooltips show the JSON output's
// numbers, each switch changes what is drawn, and hostile names run nothing.
//   node report_page_test.mjs --tool VOLPROFILE --writer HTML_PAGE_WRITER
//        --puppeteer FOLDER --data DATA_FOLDER
// Exits 77 (CTest's skip) when Chromium or puppeteer-core is missing.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { kChromium, launch, loadPuppeteer, openPage } from './browser.mjs';

const kSkip = 77;

function argument(name) {
  const at = process.argv.indexOf(`--${name}`);
  if (at < 0 || at + 1 >= process.argv.length) throw new Error(`--${name} is missing`);
  return process.argv[at + 1];
}

const tool = argument('tool');
const writer = argument('writer');
const data = argument('data');
if (!fs.existsSync(kChromium)) {
  console.log(`skipped: no Chromium at ${kChromium} (scripts/setup --browser installs it)`);
  process.exit(kSkip);
}
const puppeteer = loadPuppeteer(argument('puppeteer'));
if (!puppeteer) {
  console.log('skipped: puppeteer-core is not installed (scripts/install-puppeteer)');
  process.exit(kSkip);
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'volprofile-page-'));
const inScratch = (name) => path.join(scratch, name);

// The page and the JSON document of one run of the tool.
function runTool(inputs, options, name) {
  const page = inScratch(`${name}.html`);
  const json = inScratch(`${name}.json`);
  execFileSync(tool, [...inputs, ...options, '--format', 'json', '-o', json, '--html', page]);
  return { page, doc: JSON.parse(fs.readFileSync(json, 'utf8')) };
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

// puppeteer's focus() takes HTML elements only; the chart is an SVG one.
const focusChart = (page) => page.$eval('#chart', (svg) => svg.focus());

const frame = (page) => page.evaluate(() => new Promise((resolve) => {
  requestAnimationFrame(() => requestAnimationFrame(resolve));
}));

// The d of every path of a layer, joined.
const layerDrawing = (page, layer) => page.$$eval(`#chart [data-layer="${layer}"]`,
  (elements) => elements.map((element) => element.getAttribute('d') ?? element.innerHTML).join('|'));

function matchingRow(rows, shownPrice, decimals) {
  const span = (row) => (row.low === row.high ? row.low.toFixed(decimals)
    : `${row.low.toFixed(decimals)}\u2013${row.high.toFixed(decimals)}`);
  return rows.find((row) => span(row) === shownPrice);
}

// Checks the tooltip against the document's rows: the row it names exists,
// and its volume, sides and share are the document's.
function checkTooltip(shown, rows, total, decimals) {
  assert.equal(shown.hidden, false, 'the tooltip shows');
  const row = matchingRow(rows, shown.fields.price, decimals);
  assert.ok(row, `a row of the JSON spans ${shown.fields.price}`);
  assert.equal(shownNumber(shown.fields.volume), row.volume, `volume of ${shown.fields.price}`);
  assert.equal(shown.fields.share, `${(100 * row.volume / total).toFixed(2)} %`, `share of ${shown.fields.price}`);
  if (row.tpo_count !== undefined) {
    assert.equal(shown.fields.tpo, String(row.tpo_count));
    assert.equal(shown.fields.letters, row.letters);
  }
  if (row.buying !== undefined) {
    assert.equal(shownNumber(shown.fields.buying), row.buying);
    assert.equal(shownNumber(shown.fields.selling), row.selling);
    assert.equal(shownNumber(shown.fields.delta), row.delta);
  } else {
    assert.equal(shown.fields.buying, 'not in the data');
    assert.equal(shown.fields.delta, 'not in the data');
  }
  return row;
}

// Walks rows with the keyboard, then points at each walked row's highlight
// with the mouse: both must show the JSON's numbers for the same row.
async function checkRowsByKeyboardAndPointer(page, rows, total, decimals, keys) {
  await focusChart(page);
  const visited = [];
  for (const key of keys) {
    await page.keyboard.press(key);
    await frame(page);
    const shown = await tooltipFields(page);
    const row = checkTooltip(shown, rows, total, decimals);
    const box = await page.$eval('#chart .highlight', (element) => {
      const r = element.getBoundingClientRect();
      return { x: r.left + r.width * 0.5, y: r.top + r.height * 0.5 };
    });
    visited.push({ row, box });
  }
  for (const { row, box } of visited) {
    await page.mouse.move(box.x, box.y, { steps: 2 });
    const shown = await tooltipFields(page);
    assert.equal(checkTooltip(shown, rows, total, decimals), row, 'the pointer finds the row the keyboard chose');
  }
  return visited.length;
}

async function checkQuiet(seen, page, opened) {
  // Errors and dialogs arrive as events: let those of the last actions in.
  await frame(opened);
  assert.deepEqual(seen.errors, [], 'no console error');
  assert.deepEqual(seen.dialogs, [], 'no dialog');
  const pageUrl = new URL(`file://${path.resolve(page)}`).href;
  assert.deepEqual(seen.requests, [pageUrl], 'nothing fetched but the page');
}

// Sessions of the tool's own profiles, with the parts the page reads when
// the tool writes them: sides per row, volume nodes, developing levels,
// naked points of control.
function sessionsDocument(profiles, names) {
  return profiles.map((profile, index) => {
    const levels = profile.levels.map((row) => {
      const buying = Math.floor(row.volume * (index % 2 ? 0.3 : 0.7));
      const periods = 1 + Math.round(row.price) % 5;
      return {
        ...row, buying, selling: row.volume - buying, unknown: 0, delta: 2 * buying - row.volume,
        tpo_count: periods, letters: 'ABCDE'.slice(0, periods),
      };
    });
    const buying = levels.reduce((sum, row) => sum + row.buying, 0);
    const selling = levels.reduce((sum, row) => sum + row.selling, 0);
    const low = levels[0].low;
    const high = levels[levels.length - 1].high;
    const day = `2026-03-${String(9 + index).padStart(2, '0')}`;
    return {
      symbol: 'ES',
      session: { name: names[index], start: `${day}T14:30:00Z`, end: `${day}T21:00:00Z` },
      ohlc: { open: levels[1].price, high, low, close: levels[levels.length - 2].price },
      profile: {
        ...profile,
        levels,
        volume_nodes: [
          { kind: 'high', index: 0, price: profile.point_of_control.low, low: profile.point_of_control.low, high: profile.point_of_control.high },
          { kind: 'low', index: 1, price: levels[2].low, low: levels[2].low, high: levels[2].high },
        ],
        order_flow: { buying, selling, unknown: 0, delta: buying - selling },
      },
      point_of_control_reached_by: index === 0 ? names[1] : null,
      naked_points_of_control: [],
      developing: [1, 2, 3].map((step) => ({
        end: `${day}T${14 + 2 * step}:00:00Z`,
        point_of_control: profile.point_of_control.price,
        value_area_low: profile.value_area.low + step,
        value_area_high: profile.value_area.high - step,
      })),
    };
  });
}

const tests = [];
const test = (name, body) => tests.push({ name, body });

let browser;

test('the page of the ticks opens offline with no error and shows the JSON title and figures', async () => {
  const { page: file, doc } = runTool([path.join(data, 'synthetic_ticks.csv')], ['--tick-size', '0.25'], 'ticks');
  const { page, seen } = await openPage(browser, file);
  await checkQuiet(seen, file, page);
  assert.equal(await page.$eval('#title', (h1) => h1.textContent), doc.title);
  assert.equal(await page.title(), doc.title);
  const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (meta) => meta.content);
  assert.match(policy, /^default-src 'none'; script-src 'sha256-[A-Za-z0-9+/]+=*'/);
  const summary = await page.$eval('#summary', (p) => p.textContent);
  assert.ok(summary.includes('Volume: 646,569'), summary);
  // Layers and kinds the document has no data for are not offered.
  const offered = await page.$$eval('#layers label, #kinds', (elements) =>
    elements.map((element) => `${element.dataset.layer ?? element.id}:${!element.hidden}`));
  assert.deepEqual(offered, ['kinds:false', 'poc:true', 'va:true', 'nodes:false', 'developing:false', 'naked:false']);
  const walked = await checkRowsByKeyboardAndPointer(page, doc.levels, doc.total_volume, 2,
    ['ArrowUp', 'ArrowUp', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown']);
  assert.equal(walked, 7);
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

test('the bars page shows rows of several ticks with the JSON figures', async () => {
  const { page: file, doc } = runTool([path.join(data, 'synthetic_bars.csv')], ['--spread', '--rows', '30'], 'bars');
  assert.ok(doc.levels.some((row) => row.low !== row.high), 'rows of several ticks');
  const { page, seen } = await openPage(browser, file);
  await checkRowsByKeyboardAndPointer(page, doc.levels, doc.total_volume, 2,
    ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp']);
  await checkQuiet(seen, file, page);
  await page.close();
});

test('sessions side by side: sides in the tooltip, every switch and kind changes the drawing', async () => {
  const lines = fs.readFileSync(path.join(data, 'synthetic_ticks.csv'), 'utf8').trim().split('\n');
  const profiles = [0, 1, 2].map((part) => {
    const csv = inScratch(`part${part}.csv`);
    fs.writeFileSync(csv, [lines[0], ...lines.slice(1 + part * 40000, 1 + (part + 1) * 40000)].join('\n') + '\n');
    return runTool([csv], ['--tick-size', '0.25', '--ticks-per-row', '4'], `part${part}`).doc;
  });
  const names = ['2026-03-09', '2026-03-10', '2026-03-11'];
  const doc = sessionsDocument(profiles, names);
  const file = writePage(doc, 'ES sessions', 'sessions');
  const { page, seen } = await openPage(browser, file);
  const offered = await page.$$eval('#layers label, #kinds label', (elements) =>
    elements.filter((element) => !element.hidden).map((element) => element.dataset.layer ?? element.dataset.kind));
  assert.deepEqual(offered, ['volume', 'delta', 'bidask', 'tpo', 'poc', 'va', 'nodes', 'developing', 'naked'],
    'every layer and kind is offered');
  // The keyboard starts in the first session; right arrows move on.
  await focusChart(page);
  for (const [index, key] of [[0, 'ArrowUp'], [0, 'ArrowDown'], [1, 'ArrowRight'], [1, 'ArrowUp'], [2, 'ArrowRight']]) {
    await page.keyboard.press(key);
    const shown = await tooltipFields(page);
    assert.equal(shown.heading, `ES ${names[index]}`);
    checkTooltip(shown, doc[index].profile.levels, doc[index].profile.total_volume, 2);
  }
  for (const layer of ['poc', 'va', 'nodes', 'developing', 'naked']) {
    const before = await layerDrawing(page, layer);
    assert.match(before, /M/, `${layer} is drawn`);
    await page.click(`#layers input[name="${layer}"]`);
    await frame(page);
    assert.equal((await layerDrawing(page, layer)).replace(/\|/g, ''), '', `${layer} switched off`);
    await page.click(`#layers input[name="${layer}"]`);
    await frame(page);
    assert.equal(await layerDrawing(page, layer), before, `${layer} back`);
  }
  const drawings = new Set();
  for (const kind of ['delta', 'bidask', 'tpo', 'volume']) {
    await page.click(`#kinds input[value="${kind}"]`);
    await frame(page);
    drawings.add(await layerDrawing(page, 'bars'));
    const letters = await page.$$eval('#chart .letters text', (texts) => texts.map((text) => text.textContent));
    if (kind === 'tpo') {
      assert.ok(letters.length > 0, 'TPO letters drawn');
      const all = new Set(doc.flatMap((session) => session.profile.levels.map((row) => row.letters)));
      assert.ok(letters.every((text) => all.has(text)), 'letters are the rows\'');
    } else {
      assert.equal(letters.length, 0, `no letters for ${kind}`);
    }
  }
  assert.equal(drawings.size, 4, 'each kind draws other bars');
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
  // Zoom in and back: the price axis changes, then is as it was.
  const before = await layerDrawing(page, 'bars');
  await page.click('#zoom-in');
  await frame(page);
  assert.notEqual(await layerDrawing(page, 'bars'), before, 'zoomed');
  await page.click('#zoom-reset');
  await frame(page);
  assert.equal(await layerDrawing(page, 'bars'), before, 'reset');
  // A session's summary on its header.
  const header = await page.$eval('#chart .session-name', (text) => {
    const r = text.getBoundingClientRect();
    return { x: r.left + 4, y: r.top + r.height / 2 };
  });
  await page.mouse.move(header.x, header.y, { steps: 2 });
  const summary = await tooltipFields(page);
  assert.equal(summary.heading, names[0]);
  assert.equal(shownNumber(summary.fields['session-delta']), doc[0].profile.order_flow.delta);
  assert.equal(shownNumber(summary.fields.total), doc[0].profile.total_volume);
  await checkQuiet(seen, file, page);
  await page.close();
});

test('hostile file names and session names run nothing and show as text', async () => {
  const hostileFile = '"><img src=x onerror=alert(1)><svg onload=alert(2)>&amp;<!--.csv';
  const csv = inScratch(hostileFile);
  fs.copyFileSync(path.join(data, 'synthetic_bars.csv'), csv);
  const { page: file, doc } = runTool([csv], [], 'hostile-file');
  assert.ok(doc.title.includes(hostileFile));
  const script = '</script><img src=x onerror=alert(1)>';
  const sessions = sessionsDocument([doc, doc], [`${script}\u2028`, `<!--<script>alert(3)</script>`]);
  sessions[0].symbol = '</SCRIPT ><svg onload=alert(4)>';
  const written = writePage(sessions, script, 'hostile-title');
  for (const [page, title, heading] of [[file, doc.title, null], [written, script, `${sessions[0].symbol} ${script}\u2028`]]) {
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
    }
    await checkQuiet(opened.seen, page, opened.page);
    await opened.page.close();
  }
});

test('60 sessions of 1,000 rows draw with a few dozen elements', async () => {
  const rows = Array.from({ length: 1000 }, (_, i) => ({ price: 100 + i, high: 100 + i, low: 100 + i, volume: 1 + ((i * 7919) % 1000) }));
  const profile = {
    title: 'wide', tick_size: 1, total_volume: rows.reduce((sum, row) => sum + row.volume, 0),
    point_of_control: { price: 100, low: 100, high: 100, volume: 1 },
    value_area: { share: 70, low: 300, high: 800 }, levels: rows,
  };
  const names = Array.from({ length: 60 }, (_, i) => `S${i}`);
  const file = writePage(sessionsDocument(Array(60).fill(profile), names), 'wide', 'wide');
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
  assert.equal(shown.heading, 'ES S2');
  checkTooltip(shown, rows.map((row) => {
    const buying = Math.floor(row.volume * 0.7);
    return { ...row, buying, selling: row.volume - buying, delta: 2 * buying - row.volume };
  }), profile.total_volume, 0);
  await checkQuiet(seen, file, page);
  await page.close();
});

let passed = 0;
let failed = 0;
const launched = await launch(puppeteer);
browser = launched.browser;
try {
  for (const { name, body } of tests) {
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
