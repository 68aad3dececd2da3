// How long a report page takes to open in headless Chromium: opens it RUNS
// times (default 7), each in a new tab of one browser, and prints the page's
// size and the medians of
//   firstRenderMs: from the start of navigation to the end of the page's
//                  first drawing (its 'volprofile-first-render' mark);
//   openMs:        from asking for the page to seeing it drawn, as the
//                  script driving the browser sees it.
//   node open_time.mjs PUPPETEER_FOLDER PAGE.html [RUNS]
import fs from 'node:fs';
import { launch, loadPuppeteer, openPage } from './browser.mjs';

const [folder, file, runs = '7'] = process.argv.slice(2);
const puppeteer = loadPuppeteer(folder);
if (!puppeteer || !file) {
  console.error('usage: node open_time.mjs PUPPETEER_FOLDER PAGE.html [RUNS] (puppeteer-core: scripts/install-puppeteer)');
  process.exit(1);
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const { browser, close } = await launch(puppeteer);
const firstRender = [];
const open = [];
try {
  for (let i = 0; i < Number(runs); ++i) {
    const { page, seen } = await openPage(browser, file);
    const mark = await page.evaluate(
      () => performance.getEntriesByName('volprofile-first-render')[0]?.startTime ?? null);
    if (mark === null || seen.errors.length) {
      throw new Error(`the page did not draw: ${seen.errors.join('; ')}`);
    }
    firstRender.push(mark);
    open.push(seen.openMs);
    await page.close();
  }
} finally {
  await close();
}
console.log(JSON.stringify({
  page: file,
  bytes: fs.statSync(file).size,
  runs: Number(runs),
  firstRenderMs: Math.round(median(firstRender)),
  openMs: Math.round(median(open)),
}));
