// What the pages tell the user, in a real browser at 1280 × 800: the statistics (one byte unit
// rule, traffic per port, no stray text), the whole time of a record in the log and the live
// monitor, error notices that close and stay on their page, and a page in Vietnamese.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startUpstream, startTarget, startManager, launchBrowser, curlThrough, freePortPair, waitFor, screenshots, stopAll,
} from './lib/harness.mjs';

const TIME = '2024-05-01 12:00:07 CEST';

function useLogLine(i, { port, flows, code = 200 }) {
  return JSON.stringify({
    uuid: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`, code, url: `http://site${i}.test/`,
    host: `site${i}.test:80`, port, status: code === 200 ? 'ok' : 'refused', time: '5 ms', peer_proxy: '-',
    use_protocol: 'socks5', troubleshooting: '-', use_time: TIME, bandwidth: `${flows} B`, flows,
    flow_string: `${flows} B`, result: '', create_at: 1714564800 + i, detail: {},
  });
}

// A cell of the record list shows its whole text: nothing is cut off at its edge.
async function wholeText(cell) {
  return cell.evaluate(el => ({ text: el.textContent, cut: el.scrollWidth > el.clientWidth }));
}

describe('what the pages tell the user', () => {
  let upstream, target, manager, context, page, port, plain;
  const errors = [];

  before(async () => {
    upstream = await startUpstream('text-user', 'text-pw');
    target = await startTarget();
    port = await freePortPair();
    do { plain = await freePortPair(); } while (Math.abs(plain - port) === 2000 || plain === port);
    const lines = [
      useLogLine(1, { port: 10000, flows: 2844 }),
      useLogLine(2, { port: 10001, flows: 100 }),
      useLogLine(3, { port: 10001, flows: 999, code: -1 }),
    ];
    manager = await startManager({
      useLog: lines.join('\n') + '\n',
      data: {
        proxy_lists: [
          { port, http_port: 0, name: 'kept', username: `${upstream.user}`, password: upstream.password, server: upstream.server },
          { port: plain, http_port: 0, name: 'plain', username: upstream.user, password: upstream.password, server: upstream.server },
        ],
      },
    });
    context = await launchBrowser();
    page = await context.newPage();
    page.on('pageerror', e => errors.push(e.message));
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  after(async () => {
    await stopAll();
    assert.deepEqual(errors, [], 'uncaught errors in the pages');
  });

  test('statistics: bytes with one decimal in one unit rule, traffic and requests per port, nothing stray', async () => {
    await page.goto(manager.base + '/Dashboard/StatisticsLog');
    const body = page.locator('.stats-body');
    await body.locator('[data-stat=traffic]').waitFor();
    assert.doesNotMatch(await body.textContent(), /\bnull\b|undefined/);
    assert.equal(await body.locator('[data-stat=traffic]').textContent(), '2.9 KB');  // 2,944 bytes
    const ports = body.locator('table[data-table=port] tbody tr');
    assert.deepEqual(await ports.evaluateAll(rows => rows.map(r => [...r.cells].map(c => c.textContent))),
      [['10000', '1', '2.8 KB'], ['10001', '1', '100 B']]);
    assert.deepEqual(await body.locator('table[data-table=protocol] tbody tr').evaluateAll(rows => rows.map(r => [...r.cells].map(c => c.textContent))),
      [['socks5', '2', '2.9 KB']]);
    await screenshots(page, 'statistics-per-port');
  });

  test('the Time column of the log holds the whole time with its seconds', async () => {
    await page.goto(manager.base + '/Dashboard/Log');
    const cell = page.locator('.vbody .vrow:not([hidden])').first().locator('.vcell').first();
    await waitFor(async () => (await cell.textContent()) === TIME, { what: 'the first record' });
    assert.deepEqual(await wholeText(cell), { text: TIME, cut: false });
    // Traffic in the same unit rule as the statistics (the oldest record is the last row).
    const traffic = await page.locator('.vbody .vrow:not([hidden])').evaluateAll(rows => rows
      .sort((a, b) => Number(a.dataset.index) - Number(b.dataset.index)).map(r => r.children[7].textContent));
    assert.deepEqual(traffic, ['999 B', '100 B', '2.8 KB']);
    await screenshots(page, 'log-time-column');
  });

  test('the Time column of the live monitor holds the whole time with its seconds', async () => {
    await page.goto(manager.base + '/Dashboard/Use');
    await page.locator('.vlist').waitFor();
    await page.waitForTimeout(500);
    const got = await curlThrough(port, `http://127.0.0.1:${target.port}/monitor-time`, { socks: true });
    assert.equal(got.code, 0, 'a SOCKS5 request through the port');
    const cell = page.locator('.vbody .vrow:not([hidden])').first().locator('.vcell').first();
    await waitFor(async () => /\d{4}-\d\d-\d\d \d\d:\d\d:\d\d/.test(await cell.textContent()), { what: 'the live record', timeout: 15000 });
    const shown = await wholeText(cell);
    assert.equal(shown.cut, false, `the time “${shown.text}” is cut`);
    await screenshots(page, 'monitor-time-column');
  });

  test('an error notice closes with a click, closes by itself, and does not follow the user to another page', async () => {
    const failNewSession = async () => {
      const row = page.locator(`tr[data-port="${plain}"]`);
      await row.locator('details.menu summary').click();
      await row.getByRole('button', { name: 'New session' }).click();
      const notice = page.locator('.toast-error', { hasText: `Port ${plain} could not get a new session` });
      await notice.waitFor();
      return notice;
    };
    await page.goto(manager.base + '/Dashboard/ProxyServer');
    await page.locator(`tr[data-port="${plain}"]`).waitFor();

    // A click anywhere on it closes it.
    let notice = await failNewSession();
    await notice.locator('.toast-text').click();
    await notice.waitFor({ state: 'detached', timeout: 2000 });

    // A later success, then another page: the error stays behind.
    notice = await failNewSession();
    await page.locator(`tr[data-port="${port}"]`).getByRole('button', { name: 'Close', exact: true }).click();
    await page.locator('.toast-success', { hasText: `Port ${port} is closed.` }).waitFor();
    await page.locator('a.nav-link[data-view=log]').click();
    await page.locator('main[data-view=log]').waitFor();
    assert.equal(await page.locator('.toast-error').count(), 0, 'error notices on the log page');
    await page.goBack();
    await page.locator(`tr[data-port="${port}"]`).getByRole('button', { name: 'Open', exact: true }).click();
    await page.locator('.toast-success', { hasText: `Port ${port} is open.` }).waitFor();

    // Left alone, it goes after a while.
    notice = await failNewSession();
    await page.mouse.move(5, 790);
    await notice.waitFor({ state: 'detached', timeout: 25000 });
  });

  test('in Vietnamese the port count line and the New-port dialog are translated', async () => {
    await page.goto(manager.base + '/Dashboard/ProxyServer');
    await page.evaluate(() => localStorage.setItem('vostek.lang', 'vi'));
    try {
      await page.reload();
      await page.locator(`tr[data-port="${port}"]`).waitFor();
      assert.equal((await page.locator('.subbar .summary').textContent()).trim(), '2 cổng, 2 đang mở');
      await page.getByRole('button', { name: 'Cổng mới' }).click();
      const dlg = page.locator('dialog[open]');
      await dlg.getByRole('button', { name: 'Kiểm tra', exact: true }).waitFor();
      await dlg.getByLabel('Loại phiên').waitFor();
      assert.match(await dlg.textContent(), /Cố định \(giữ địa chỉ\)/);
      await screenshots(page, 'new-port-vi');
      await dlg.locator('.dialog-x').click();
      await page.goto(manager.base + '/Dashboard/Rules');
      await page.locator('a.nav-link[data-view=rules][aria-current=page]').waitFor();
      await page.locator('main[data-view=rules] .field, main[data-view=rules] .empty').first().waitFor();
      assert.doesNotMatch(await page.locator('main').textContent(), /Refuse requests|No pattern set|Pattern \(regular/);
    } finally {
      await page.evaluate(() => localStorage.setItem('vostek.lang', 'en'));
    }
  });
});
