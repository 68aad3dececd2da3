// Starts Debian's Chromium headless for the report page's tests, through
// puppeteer-core from the folder scripts/install-puppeteer fills. The
// browser gets a fresh profile folder and no background networking; the
// page is opened from a file:// URL with every other request refused.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const kChromium = process.env.VOLPROFILE_CHROMIUM || '/usr/bin/chromium';

// puppeteer-core from FOLDER/node_modules, or null when it is not there.
export function loadPuppeteer(folder) {
  const manifest = path.resolve(folder, 'node_modules', 'puppeteer-core', 'package.json');
  if (!fs.existsSync(manifest)) return null;
  return createRequire(manifest)('puppeteer-core');
}

export async function launch(puppeteer) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'volprofile-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
  ];
  // Chromium's sandbox refuses to start as root; anyone else keeps it.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: kChromium, headless: true, args, userDataDir: profile,
  });
  const close = async () => {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

// A page that records console errors, page errors, dialogs and requests,
// with the network off and anything but file: and data: URLs aborted.
export async function openPage(browser, file, viewport = { width: 1280, height: 800 }) {
  const page = await browser.newPage();
  const seen = { errors: [], dialogs: [], requests: [] };
  page.on('console', (message) => {
    if (message.type() === 'error') seen.errors.push(message.text());
  });
  page.on('pageerror', (error) => seen.errors.push(String(error)));
  page.on('dialog', async (dialog) => {
    seen.dialogs.push(dialog.message());
    await dialog.dismiss();
  });
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const url = request.url();
    seen.requests.push(url);
    if (url.startsWith('file:') || url.startsWith('data:')) request.continue();
    else request.abort();
  });
  await page.setOfflineMode(true);
  await page.setViewport(viewport);
  const started = Date.now();
  await page.goto(new URL(`file://${path.resolve(file)}`).href, { waitUntil: 'load' });
  // The page marks its first drawing; a page that never draws fails here,
  // with what it reported, rather than in whichever check comes next.
  try {
    await page.waitForFunction(() => document.body.dataset.rendered === 'true', { timeout: 10000 });
  } catch (error) {
    throw new Error(`${file}: the page did not mark itself rendered (${error.message}); `
      + `its errors: ${seen.errors.join('; ') || 'none'}`);
  }
  seen.openMs = Date.now() - started;
  return { page, seen };
}
