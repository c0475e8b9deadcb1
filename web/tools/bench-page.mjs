// Times Test in the page: node bench-page.mjs PAGE_DIR FILE [RUNS]
//
// Serves PAGE_DIR from 127.0.0.1, opens it in Chromium (CHROMIUM, or
// chromium on PATH), gives it FILE and clicks Test RUNS times (default 5).
// Prints the fastest and the slowest run as the page's worker timed them
// (the engine's run over the file, read slice by slice), the number of
// progress updates the page showed in the fastest run, and the longest
// pause of the page's own thread while a test ran.
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { extname, join } from 'node:path';
import { chromium } from 'playwright-core';

const [pageDir, file, runsText] = process.argv.slice(2);
if (!pageDir || !file) {
  console.error('usage: node bench-page.mjs PAGE_DIR FILE [RUNS]');
  process.exit(2);
}
const runs = Number(runsText || 5);
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
const server = createServer((request, response) => {
  const name = new URL(request.url, 'http://127.0.0.1').pathname.replace(/^\/$/, '/index.html').slice(1);
  if (!/^[a-z]+\.(html|js|css)$/.test(name)) return response.writeHead(404).end();
  response.writeHead(200, { 'content-type': types[extname(name)] });
  response.end(readFileSync(join(pageDir, name)));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const executablePath = process.env.CHROMIUM ||
  execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const browser = await chromium.launch({
  executablePath,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'],
});
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.setInputFiles('#file', file);
  await page.waitForSelector('#report:not([hidden])', { timeout: 120000 });
  const times = [];
  let best = null;
  for (let i = 0; i < runs; i++) {
    // Watch the page while the test runs: its progress bar, and the gaps
    // between animation frames (a long gap is a page that does not respond).
    await page.evaluate(() => {
      const watch = { updates: 0, longest: 0, last: performance.now(), on: true };
      window.benchWatch = watch;
      new MutationObserver(() => watch.updates++).observe(document.getElementById('progress'),
        { attributes: true, attributeFilter: ['value'] });
      const frame = (now) => {
        watch.longest = Math.max(watch.longest, now - watch.last);
        watch.last = now;
        if (watch.on) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      delete document.getElementById('busy').dataset.ms;
    });
    await page.click('#test');
    await page.waitForFunction(() => document.getElementById('busy').dataset.ms !== undefined, null,
      { timeout: 600000 });
    const run = await page.evaluate(() => {
      window.benchWatch.on = false;
      return { ms: Number(document.getElementById('busy').dataset.ms), updates: window.benchWatch.updates,
        longest: window.benchWatch.longest, summary: document.getElementById('summary').textContent };
    });
    times.push(run.ms);
    if (!best || run.ms < best.ms) best = run;
  }
  console.log(`page test: fastest ${(Math.min(...times) / 1000).toFixed(3)} s, slowest ` +
    `${(Math.max(...times) / 1000).toFixed(3)} s over ${runs} runs; ${best.summary}`);
  console.log(`page while testing: ${best.updates} progress updates, longest pause between frames ` +
    `${best.longest.toFixed(0)} ms`);
} finally {
  await browser.close();
  server.close();
}
