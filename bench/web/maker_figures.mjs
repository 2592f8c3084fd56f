// The maker's preview following the author, in headless Chromium served on
// 127.0.0.1: from the last key typed at the end of a review to that
// review's page holding the cursor on the preview's screen (the pause, the
// build and check, the preview's restart and its run with no waits up to
// that page), TURNS times.
//
//   node bench/web/maker_figures.mjs SITE_DIR NODE_MODULES_DIR [TURNS]
//
// SITE_DIR is build-web/site; NODE_MODULES_DIR holds puppeteer-core (the web
// build's browser-test/node_modules after scripts/web.sh --test).
import path from 'node:path';

const [siteArg, modules, turnsArg] = process.argv.slice(2);
const site = path.resolve(siteArg);
const turns = Number(turnsArg || 9);
// The browser tests' own server and Chromium, which find puppeteer-core here.
process.env.QUILLROW_NODE_MODULES = path.resolve(modules);
const {serveSite, launchChromium} = await import('../../tests/web/site_server.mjs');
const server = await serveSite(site);
const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.setViewport({width: 1280, height: 800});
  // The last key's time, as the page saw it.
  await page.evaluateOnNewDocument(() => {
    document.addEventListener('keydown', () => { window.lastKeyAt = performance.now(); }, true);
  });
  await page.goto(server.base + '/make.html');
  await page.waitForFunction(() => window.quillrowMaker && quillrowMaker.ready, {timeout: 60000});
  const ms = [];
  for (let turn = 0; turn < turns; turn++) {
    const previews = await page.evaluate(() => quillrowMaker.previews);
    await page.click('#body-1');
    await page.keyboard.down('Control');
    await page.keyboard.press('End');
    await page.keyboard.up('Control');
    await page.keyboard.type(' ' + String.fromCharCode(97 + turn % 26));
    const shownAt = await (await page.waitForFunction((p) => {
      const m = quillrowMaker;
      const q = m.previews > p && m.packsSent === m.previews && m.preview().quillrow;
      return q && q.lastFrame >= m.previewFrame && performance.now();
    }, {timeout: 60000, polling: 10}, previews)).jsonValue();
    ms.push(shownAt - await page.evaluate(() => window.lastKeyAt));
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
  const sorted = [...ms].sort((a, b) => a - b);
  console.log('last key to the page holding the cursor on screen: median ' +
              Math.round(sorted[sorted.length >> 1]) + ' ms (min ' + Math.round(sorted[0]) + ', max ' +
              Math.round(sorted.at(-1)) + ', ' + turns + ' turns; the pause before a check is 600 ms)');
} finally {
  await browser.close();
  server.close();
}
