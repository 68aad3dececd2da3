// Takes a screenshot of a report page in headless Chromium, for looking at:
//   node screenshot.mjs PUPPETEER_FOLDER PAGE.html OUT.png [WIDTH HEIGHT [KIND [X Y]]]
// KIND (volume, delta, bidask, tpo) picks what the page draws first; X and Y
// (0 to 1, default 0.3 and 0.5) place the pointer on the chart.
import { launch, loadPuppeteer, openPage } from './browser.mjs';

const [folder, file, out, width = '1280', height = '800', kind, x = '0.3', y = '0.5'] = process.argv.slice(2);
const puppeteer = loadPuppeteer(folder);
if (!puppeteer) {
  console.error(`no puppeteer-core in ${folder}: run scripts/install-puppeteer`);
  process.exit(1);
}
const { browser, close } = await launch(puppeteer);
try {
  const { page, seen } = await openPage(browser, file, { width: Number(width), height: Number(height) });
  // A page offers only the kinds its document has; one of them is drawn first.
  if (kind && !(await page.$eval(`#kinds input[value="${kind}"]`, (input) => input.checked))) {
    await page.click(`#kinds input[value="${kind}"]`);
  }
  // A row under the pointer, so that the picture shows the tooltip too.
  const box = await page.$eval('#chart', (svg, at) => {
    const r = svg.getBoundingClientRect();
    return { x: r.left + r.width * at.x, y: r.top + r.height * at.y };
  }, { x: Number(x), y: Number(y) });
  await page.mouse.move(box.x, box.y, { steps: 4 });
  await new Promise((resolve) => setTimeout(resolve, 100));
  const firstRender = await page.evaluate(
    () => performance.getEntriesByName('volprofile-first-render')[0]?.startTime ?? null);
  await page.screenshot({ path: out });
  console.log(JSON.stringify({ out, openMs: seen.openMs, firstRenderMs: firstRender, errors: seen.errors }));
} finally {
  await close();
}
