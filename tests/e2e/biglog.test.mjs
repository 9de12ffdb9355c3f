// A log of a hundred thousand records: the page shows the total, holds the records a page at a
// time as the user scrolls, and draws only the rows in sight.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startManager, launchBrowser, stopAll, waitFor } from './lib/harness.mjs';

const N = 100000;

function useLog() {
  const lines = [];
  const base = 1714564800;
  for (let i = 0; i < N; i++) {
    lines.push(JSON.stringify({
      uuid: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`, code: i % 10 ? 200 : -1,
      url: `http://host${i % 97}.test/page/${i}`, host: `host${i % 97}.test:80`, port: 10000 + (i % 4),
      status: 'ok', time: `${i % 500} ms`, peer_proxy: '-', use_protocol: i % 2 ? 'socks5' : 'http',
      troubleshooting: '-', use_time: '2024-05-01 12:00:00 UTC', bandwidth: `${i} B`, flows: i,
      flow_string: `${i} B`, result: '', create_at: base + i, detail: {},
    }));
  }
  return lines.join('\n') + '\n';
}

after(stopAll);

test('the log page stays small with 100,000 records', async () => {
  const manager = await startManager({ useLog: useLog() });
  const context = await launchBrowser();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', e => errors.push(e.message));
  await page.goto(manager.base + '/Dashboard/Log');
  await waitFor(async () => /100,000 records/.test(await page.locator('.subbar .summary').textContent()),
    { what: 'the whole log to be listed', timeout: 90000, interval: 250 });
  const drawn = await page.locator('.vbody .vrow').count();
  assert.ok(drawn > 5 && drawn < 100, `${drawn} rows drawn`);
  assert.match(await page.locator('.vbody .vrow:not([hidden])').first().textContent(), /\/page\/99999/);
  // Scrolling to the end of what is held brings the next older records, in order.
  const held = Number(await page.locator('.vlist').getAttribute('aria-rowcount'));
  assert.ok(held < N / 10, `${held} records held after opening`);
  await page.evaluate(() => { const s = document.querySelector('.vscroll'); s.scrollTop = s.scrollHeight; });
  const last = () => page.$$eval('.vbody .vrow:not([hidden])', rows => {
    const r = rows.reduce((a, b) => (Number(a.getAttribute('aria-rowindex')) > Number(b.getAttribute('aria-rowindex')) ? a : b));
    return { index: Number(r.getAttribute('aria-rowindex')), url: r.children[5].textContent };
  });
  const below = await waitFor(async () => { const r = await last(); return r.index > held && r; }, { what: 'older records below the first ones' });
  assert.equal(below.url, `http://host${(N - below.index) % 97}.test/page/${N - below.index}`);
  assert.ok(await page.locator('.vbody .vrow').count() < 100, 'scrolling reuses the rows');
  // A filter on the port narrows the list on the server side.
  await page.getByLabel('Port', { exact: true }).selectOption({ label: 'All proxy ports' });
  await page.getByLabel('Search URL or port').fill('page/99999');
  await waitFor(async () => /^1 record\b/.test(await page.locator('.subbar .summary').textContent()), { what: 'one match', timeout: 60000 });
  assert.deepEqual(errors, []);
});
