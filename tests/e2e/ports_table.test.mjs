// The ports table as a user with many ports meets it, in a real browser at 1280 × 800: every
// action of a row in sight without scrolling sideways, long texts cut with the whole text on
// hover, the column settings showing what the table shows, each state said once, counts in the
// right number, and the actions on ticked ports (against a real microsocks upstream).
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  startUpstream, startManager, launchBrowser, freePortPair, waitFor, screenshots, stopAll,
} from './lib/harness.mjs';

const WIDTH = 1280;
const HEIGHT = 800;
const LONG_USER = n => `acct-zone-resi-region-us-session-a${String(n).padStart(2, '0')}`;
const LONG_SERVER = 'gw.residential-provider.example.net:7000';

async function toastText(page, pattern) {
  const t = page.locator('.toast', { hasText: pattern }).first();
  await t.waitFor({ timeout: 15000 });
  return t.textContent();
}

// Error notices stay a while over the top right of the page: the user clicks one away once read.
async function closeErrors(page) {
  for (const el of await page.locator('.toast-error').all()) await el.click().catch(() => {});
}

// Where an element lies on screen, and whether a click at its centre would reach it (not hidden
// under another element, not outside the window).
async function reachable(locator) {
  return locator.evaluate(el => {
    const r = el.getBoundingClientRect();
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    const hit = document.elementFromPoint(x, y);
    return {
      left: r.left, right: r.right, top: r.top, bottom: r.bottom,
      onTop: !!hit && (hit === el || el.contains(hit)),
    };
  });
}

describe('the ports table at 1280 × 800 with 300 ports', () => {
  const COUNT = 300;
  const FIRST = 41000;
  let manager, context, page;
  const errors = [];

  before(async () => {
    // Closed ports: the table shows them all without the test taking 600 sockets.
    const proxy_lists = Array.from({ length: COUNT }, (_, i) => ({
      port: FIRST + i, http_port: 0, name: `resi-us-${i}`, username: LONG_USER(i), password: 'pw',
      server: LONG_SERVER, port_status: 1,
    }));
    manager = await startManager({ data: { proxy_lists } });
    context = await launchBrowser();
    page = await context.newPage();
    page.on('pageerror', e => errors.push(e.message));
    await page.setViewportSize({ width: WIDTH, height: HEIGHT });
  });

  after(async () => {
    await stopAll();
    assert.deepEqual(errors, [], 'uncaught errors in the pages');
  });

  test('every action of a row is in sight without scrolling sideways, and long texts are cut with the whole text on hover', async () => {
    await page.goto(manager.base + '/Dashboard/ProxyServer');
    await waitFor(async () => (await page.locator('tbody tr[data-port]').count()) === COUNT, { what: 'the 300 rows' });
    const pageWidth = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(pageWidth <= WIDTH, `the page is ${pageWidth} px wide`);
    for (const port of [FIRST, FIRST + 150, FIRST + COUNT - 1]) {
      const row = page.locator(`tr[data-port="${port}"]`);
      await row.scrollIntoViewIfNeeded();
      const controls = [
        ['the tick box', row.locator('input.row-select')],
        ['Open', row.getByRole('button', { name: 'Open', exact: true })],
        ['Test', row.getByRole('button', { name: 'Test', exact: true })],
        ['Open browser', row.getByRole('button', { name: 'Open browser' })],
        ['the ⋯ menu', row.locator('details.menu summary')],
      ];
      for (const [what, control] of controls) {
        const box = await reachable(control);
        assert.ok(box.left >= 0 && box.right <= WIDTH && box.top >= 0 && box.bottom <= HEIGHT,
          `${what} of port ${port} lies at ${JSON.stringify(box)}`);
        assert.ok(box.onTop, `${what} of port ${port} is covered by another element`);
      }
      // The state of the row is in sight too.
      const state = await reachable(row.locator('td.state .state-text'));
      assert.ok(state.left >= 0 && state.right <= WIDTH, `the state of port ${port}`);
    }
    // Nothing was scrolled sideways to get there.
    assert.equal(await page.locator('.ports-wrap').evaluate(el => el.scrollLeft), 0);
    // The user name is cut in its cell and whole on hover.
    const user = page.locator(`tr[data-port="${FIRST + 7}"] td[data-code=username] .cut`);
    assert.equal(await user.getAttribute('title'), LONG_USER(7));
    assert.equal(await user.textContent(), LONG_USER(7));
    // A menu opened on the last row shows its entries in the window.
    const last = page.locator(`tr[data-port="${FIRST + COUNT - 1}"]`);
    await last.locator('details.menu summary').click();
    const del = await reachable(last.getByRole('button', { name: 'Delete' }));
    assert.ok(del.right <= WIDTH && del.left >= 0 && del.bottom <= HEIGHT && del.onTop, `the menu's Delete at ${JSON.stringify(del)}`);
    await page.keyboard.press('Escape');
    await page.mouse.click(5, 5);
    await page.locator(`tr[data-port="${FIRST}"]`).scrollIntoViewIfNeeded();
    await screenshots(page, 'ports-300-long-names');
  });

  test('the count line says "1 port" for one port and each state once', async () => {
    assert.equal((await page.locator('.subbar .summary').textContent()).trim(), `${COUNT} ports, 0 open`);
    await page.getByRole('searchbox', { name: 'Filter ports' }).fill(String(FIRST + 42));
    await waitFor(async () => (await page.locator('.subbar .summary').textContent()).trim() === '1 port, 0 open',
      { what: 'the count line of one port' });
    // With the Status column chosen, "Closed" is said once in the row, in that column.
    await manager.api('/api/setting/columns', { columns_id: '1,2,3,4,5,6,15' });
    await page.reload();
    const row = page.locator(`tr[data-port="${FIRST + 42}"]`);
    await row.locator('td[data-code=port_status]').waitFor();
    const said = await row.locator('td').evaluateAll(cells => cells.filter(c => c.textContent.trim() === 'Closed'
      || [...c.querySelectorAll('*')].some(e => e.children.length === 0 && e.textContent.trim() === 'Closed')).length);
    assert.equal(said, 1, 'cells saying "Closed"');
    assert.equal(await row.locator('td.state .dot').getAttribute('title'), 'Closed');
    await manager.api('/api/setting/columns', {});
  });

  test('the column settings show the columns the table shows, and ticking Country keeps them', async () => {
    await page.goto(manager.base + '/Dashboard/ProxyServer');
    await page.locator(`tr[data-port="${FIRST}"]`).waitFor();
    const shown = await page.locator('thead th[data-code]').evaluateAll(ths => ths.map(th => th.dataset.code).filter(c => c !== '_state'));
    assert.ok(shown.includes('connect_flows'), `the table shows ${shown}`);
    await page.goto(manager.base + '/Dashboard/General');
    const card = page.locator('[data-section=columns]');
    await card.locator('label.column-choice').first().waitFor();
    const ticked = await card.locator('label.column-choice').evaluateAll(labels => labels
      .filter(l => l.querySelector('input').checked).map(l => l.querySelector('small').textContent.trim()));
    assert.deepEqual(ticked, shown);
    await card.locator('label.column-choice', { hasText: 'country' }).locator('input').check();
    await card.getByRole('button', { name: 'Save columns' }).click();
    await toastText(page, 'The columns are saved.');
    await page.goto(manager.base + '/Dashboard/ProxyServer');
    await page.locator(`tr[data-port="${FIRST}"] td[data-code=country]`).waitFor();
    const after = await page.locator('thead th[data-code]').evaluateAll(ths => ths.map(th => th.dataset.code).filter(c => c !== '_state'));
    assert.deepEqual(after, [...shown, 'country']);
  });
});

describe('actions on the ticked ports', () => {
  let upstream, manager, context, page, ports;
  const errors = [];
  const status = async () => Object.fromEntries((await manager.api('/api/account_list')).data.list
    .map(r => [r.port, Number(r.port_status) === 1 ? 'closed' : 'open']));
  const row = port => page.locator(`tr[data-port="${port}"]`);
  const tick = async (...list) => { for (const p of list) await row(p).locator('input.row-select').check(); };
  const bar = () => page.locator('.selection-bar');

  before(async () => {
    upstream = await startUpstream('bulk-user', 'bulk-pw');
    ports = [];
    while (ports.length < 4) {
      const p = await freePortPair();
      if (!ports.includes(p) && !ports.some(q => Math.abs(q - p) === 2000)) ports.push(p);
    }
    ports.sort((a, b) => a - b);
    // The last port's user name has no session: a new session cannot be given to it.
    const proxy_lists = ports.map((port, i) => ({
      port, http_port: 0, name: `p${i}`, password: upstream.password, server: upstream.server,
      username: i === 3 ? upstream.user : `${upstream.user}-session-s${i}`, sessid: i === 3 ? '' : `s${i}`,
    }));
    manager = await startManager({ data: { proxy_lists } });
    context = await launchBrowser();
    page = await context.newPage();
    page.on('pageerror', e => errors.push(e.message));
    await page.setViewportSize({ width: WIDTH, height: HEIGHT });
    await page.goto(manager.base + '/Dashboard/ProxyServer');
    await row(ports[3]).waitFor();
  });

  after(async () => {
    await stopAll();
    assert.deepEqual(errors, [], 'uncaught errors in the pages');
  });

  test('Close and Open act on the ticked ports only', async () => {
    const [a, b, c, d] = ports;
    assert.equal(await bar().isVisible(), false, 'no bar while nothing is ticked');
    await tick(a, b);
    await bar().locator('.selection-count', { hasText: '2 ports ticked' }).waitFor();
    await bar().getByRole('button', { name: 'Close', exact: true }).click();
    await toastText(page, '2 ports closed.');
    assert.deepEqual(await status(), { [a]: 'closed', [b]: 'closed', [c]: 'open', [d]: 'open' });
    await row(b).locator('td.state', { hasText: 'Closed' }).waitFor();
    await screenshots(page, 'ports-ticked-actions');
    await bar().getByRole('button', { name: 'Open', exact: true }).click();
    await toastText(page, '2 ports opened.');
    assert.deepEqual(await status(), { [a]: 'open', [b]: 'open', [c]: 'open', [d]: 'open' });
  });

  test('New session renews the ticked ports that keep a session and says why the others could not', async () => {
    const [a, b, , d] = ports;
    await bar().getByRole('button', { name: 'Untick all' }).click();
    await bar().waitFor({ state: 'hidden' });
    await tick(a, d);
    const before = await manager.api('/api/config_detail', { port: a });
    await bar().getByRole('button', { name: 'New session' }).click();
    await toastText(page, '1 port has a new session.');
    assert.match(await toastText(page, '1 port failed'), new RegExp(`port ${d}: Port ${d} has no session to renew`));
    const afterA = await manager.api('/api/config_detail', { port: a });
    assert.notEqual(afterA.data.username, before.data.username);
    const afterB = await manager.api('/api/config_detail', { port: b });
    assert.equal(afterB.data.username, `${upstream.user}-session-s1`);
    await closeErrors(page);
  });

  test('Check exit address asks for the ticked ports only', async () => {
    const [a, b, c, d] = ports;
    await bar().getByRole('button', { name: 'Untick all' }).click();
    await tick(b, c);
    await bar().getByRole('button', { name: 'Check exit address' }).click();
    for (const p of [b, c]) await row(p).locator('[data-exit]').first().waitFor({ timeout: 30000 });
    for (const p of [a, d]) assert.equal(await row(p).locator('[data-exit]').count(), 0, `port ${p}`);
    await closeErrors(page);
  });

  test('Export writes the ticked ports only', async () => {
    const [a, , c] = ports;
    await bar().getByRole('button', { name: 'Untick all' }).click();
    await tick(a, c);
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      bar().getByRole('button', { name: 'Export CSV' }).click(),
    ]);
    const lines = readFileSync(await download.path(), 'utf8').trim().split(/\r?\n/);
    assert.equal(lines.length, 3, lines.join('\n'));
    assert.deepEqual(lines.slice(1).map(l => Number(l.split(',')[4])), [a, c]);
  });

  test('Delete removes the ticked ports after asking', async () => {
    const [a, b, c, d] = ports;
    await bar().getByRole('button', { name: 'Untick all' }).click();
    await tick(c);
    await bar().getByRole('button', { name: 'Delete' }).click();
    const dlg = page.locator('dialog[open]', { hasText: 'Delete 1 port' });
    await dlg.waitFor();
    assert.match(await dlg.textContent(), new RegExp(`Port ${c} and its settings are removed`));
    await dlg.getByRole('button', { name: 'Delete' }).click();
    await toastText(page, '1 port was deleted.');
    await row(c).waitFor({ state: 'detached' });
    assert.deepEqual(Object.keys(await status()).map(Number), [a, b, d]);
    await bar().waitFor({ state: 'hidden' });
  });

  test('Open all, beside Close all, opens every closed port again', async () => {
    const [a, b, , d] = ports;
    await page.getByRole('button', { name: 'Close all' }).click();
    await page.locator('dialog[open]').getByRole('button', { name: 'Close all' }).click();
    await toastText(page, 'All ports are closed.');
    assert.deepEqual(await status(), { [a]: 'closed', [b]: 'closed', [d]: 'closed' });
    const buttons = await page.locator('.toolbar-actions > button').allTextContents();
    assert.equal(buttons.indexOf('Open all') + 1, buttons.indexOf('Close all'), `the toolbar: ${buttons}`);
    await page.getByRole('button', { name: 'Open all' }).click();
    await toastText(page, '3 ports opened.');
    assert.deepEqual(await status(), { [a]: 'open', [b]: 'open', [d]: 'open' });
    await row(d).locator('td.state', { hasText: 'Open' }).waitFor();
  });
});
