// Two builds of the page side by side in headless Chromium, each served on
// 127.0.0.1: page load to first frame, loads taken in turn so that the
// machine's load falls on both; then the CPU of two Chromiums, one a build,
// both in the menu with the music playing, measured over the same seconds.
// For a change's cost against the build before it, on a machine whose load
// moves the single figures more than the change does.
//
//   node bench/web/page_versus.mjs BEFORE_SITE AFTER_SITE NODE_MODULES_DIR [LOADS [TURNS]]
import path from 'node:path';

import {treeTicks} from './process_cpu.mjs';

const [beforeArg, afterArg, modules, loadsArg, turnsArg] = process.argv.slice(2);
const loads = Number(loadsArg || 41), turns = Number(turnsArg || 8);
process.env.QUILLROW_NODE_MODULES = path.resolve(modules);
const {serveSite, launchChromium: launch} = await import('../../tests/web/site_server.mjs');
const builds = [['before', await serveSite(path.resolve(beforeArg))], ['after', await serveSite(path.resolve(afterArg))]];
const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
const spread = (v) => 'median ' + median(v).toFixed(0) + ' (min ' + Math.min(...v).toFixed(0) + ', max ' +
                      Math.max(...v).toFixed(0) + ')';

try {
  const browser = await launch();
  const firstFrame = {before: [], after: []};
  for (let i = 0; i < loads; i++) {
    for (const [name, served] of i % 2 ? builds : [...builds].reverse()) {
      const page = await browser.newPage();
      await page.goto(served.base + '/index.html');
      await page.waitForFunction(() => window.quillrow && quillrow.firstFrameMs !== null);
      firstFrame[name].push(await page.evaluate(() => quillrow.firstFrameMs));
      await page.close();
    }
  }
  await browser.close();
  for (const [name, times] of Object.entries(firstFrame)) {
    console.log(name + ': page load to first frame, ' + loads + ' loads: ' + spread(times) + ' ms');
  }

  const browsers = [];
  for (const [, served] of builds) {
    const other = await launch();
    const page = await other.newPage();
    await page.goto(served.base + '/index.html');
    await page.waitForFunction(() => window.quillrow && quillrow.firstFrameMs !== null);
    await page.keyboard.press('y');
    browsers.push(other);
  }
  await new Promise((r) => setTimeout(r, 13000));  // the question, fades and reveal
  const cpu = [[], []], ratios = [];
  for (let turn = 0; turn < turns; turn++) {
    const start = browsers.map((b) => treeTicks(b.process().pid));
    await new Promise((r) => setTimeout(r, 4000));
    const used = browsers.map((b, k) => (treeTicks(b.process().pid) - start[k]) / 4);
    used.forEach((u, k) => cpu[k].push(u));
    ratios.push(used[1] / used[0]);
  }
  for (const b of browsers) await b.close();
  console.log('menu with music, all Chromium processes, % of one core over ' + turns + ' turns of 4 s: before ' +
              median(cpu[0]).toFixed(1) + ', after ' + median(cpu[1]).toFixed(1) + '; after against before ' +
              median(ratios).toFixed(2) + 'x by turn (min ' + Math.min(...ratios).toFixed(2) + ', max ' +
              Math.max(...ratios).toFixed(2) + ')');
} finally {
  for (const [, served] of builds) served.close();
}
