// The exit address column of the port table and the HAR export of the log page, in Chromium
// against the running manager: ports through a real microsocks upstream, a local IP-information
// page, and exchanges captured by a real inspection port.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import {
  startUpstream, startTarget, startManager, launchBrowser, curlThrough, freePortPair, waitFor, screenshots, stopAll,
} from './lib/harness.mjs';

const pageErrors = [];

// Answers the caller's address with a country and a city, as IP-information pages do.
async function startIpInfoPage() {
  const server = createServer((req, res) => {
    const ip = req.socket.remoteAddress.replace(/^::ffff:/, '');
    const body = JSON.stringify({ ip, country: 'DE', city: 'Berlin' });
    res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
    res.end(body);
  });
  await new Promise(r => server.listen(0, '127.0.0.1', r));
  return { server, url: `http://127.0.0.1:${server.address().port}/json` };
}

describe('exit addresses and the HAR export in a browser', () => {
  let ipPage, target, manager, page, p1, p2;

  before(async () => {
    const upstream = await startUpstream();
    target = await startTarget();
    ipPage = await startIpInfoPage();
    p1 = await freePortPair();
    p2 = await freePortPair();
    const record = port => ({ port, http_port: 0, name: `p${port}`, username: upstream.user, password: upstream.password,
      server: upstream.server, black_white: {}, port_status: 0 });
    manager = await startManager({
      data: { proxy_lists: [record(p1), record(p2)] },
      env: { VOSTEK_IP_INFO_URL: ipPage.url, VOSTEK_INSPECT_MAX_BODY_BYTES: '100' },
    });
    const context = await launchBrowser();
    page = await context.newPage();
    page.on('pageerror', e => pageErrors.push(`${page.url()}: ${e.message}`));
  });

  after(async () => {
    await new Promise(r => { ipPage.server.closeAllConnections(); ipPage.server.close(r); });
    await stopAll();
    assert.deepEqual(pageErrors, [], 'uncaught errors in the pages');
  });

  test('the port table shows each port\'s exit address, for the ticked ports or all', async () => {
    await page.goto(manager.base + '/Dashboard/ProxyServer');
    const row1 = page.locator(`tr[data-port="${p1}"]`);
    const row2 = page.locator(`tr[data-port="${p2}"]`);
    await row2.waitFor();
    // Only the ticked port is checked.
    await row2.getByLabel(`Select port ${p2}`).check();
    await page.locator('.toolbar').getByRole('button', { name: 'Check exit address' }).click();
    const badge2 = row2.locator('[data-exit=ok]');
    await badge2.waitFor({ timeout: 20000 });
    assert.equal((await badge2.textContent()).trim(), '127.0.0.1 · DE, Berlin');
    assert.equal(await row1.locator('.exit-address').count(), 0);
    // Nothing ticked: every listed port.
    await row2.getByLabel(`Select port ${p2}`).uncheck();
    await page.locator('.toolbar').getByRole('button', { name: 'Check exit address' }).click();
    await row1.locator('[data-exit=ok]', { hasText: '127.0.0.1' }).waitFor({ timeout: 20000 });
    // A closed port says why it has no address, in its own row.
    await manager.api('/api/close_port', { port: p2 });
    await row2.locator('td.state', { hasText: 'Closed' }).waitFor({ timeout: 10000 });
    await row2.locator('summary').click();
    await row2.getByRole('button', { name: 'Check exit address' }).click();
    await row2.locator('[data-exit=error]', { hasText: 'closed' }).waitFor({ timeout: 20000 });
    await screenshots(page, 'ports-exit-address');
  });

  test('without an IP-information address the page says what to set', async () => {
    const lone = await freePortPair();
    const bare = await startManager({ data: { proxy_lists: [{ port: lone, http_port: 0, name: 'bare', username: 'u',
      password: 'p', server: '127.0.0.1:9', black_white: {}, port_status: 0 }] }, env: { VOSTEK_IP_INFO_URL: '' } });
    const other = await page.context().newPage();
    other.on('pageerror', e => pageErrors.push(`${other.url()}: ${e.message}`));
    await other.goto(bare.base + '/Dashboard/ProxyServer');
    await other.locator(`tr[data-port="${lone}"]`).waitFor();
    await other.locator('.toolbar').getByRole('button', { name: 'Check exit address' }).click();
    const toast = other.locator('.toast-error', { hasText: 'ip_info_url' });
    await toast.waitFor({ timeout: 10000 });
    assert.match(await toast.textContent(), /settings\.json/);
    await other.locator(`tr[data-port="${lone}"] [data-exit=error]`, { hasText: 'ip_info_url' }).waitFor();
    await other.close();
    await bare.stop();
  });

  test('the log page exports the inspected exchanges as HAR and shows one in full', async () => {
    const inspect = p1 + 2000;
    const text = await curlThrough(inspect, `http://127.0.0.1:${target.port}/page-one`);
    assert.equal(text.code, 0);
    const cut = await curlThrough(inspect, `http://127.0.0.1:${target.port}/bytes/250`);
    assert.equal(cut.code, 0);
    assert.equal(cut.body.length, 250);
    // The exit checks above went through the port too and have their own records.
    const captured = [`http://127.0.0.1:${target.port}/page-one`, `http://127.0.0.1:${target.port}/bytes/250`];
    await waitFor(() => manager.useLogLines().map(l => JSON.parse(l))
      .filter(r => r.use_protocol === 'http' && captured.includes(r.url)).length === 2,
      { what: 'two captured exchanges', timeout: 15000 });

    await page.goto(manager.base + '/Dashboard/Log');
    await page.getByRole('button', { name: 'Export HAR' }).click();
    const dlg = page.locator('dialog[open]');
    await dlg.getByLabel('Port').selectOption(String(p1));
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      dlg.getByRole('button', { name: 'Download' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), `port_${p1}_exchanges.har`);
    const har = JSON.parse(readFileSync(await download.path(), 'utf8'));
    assert.equal(har.log.version, '1.2');
    const entries = har.log.entries;
    assert.deepEqual(entries.map(e => e.request.url),
      [`http://127.0.0.1:${target.port}/page-one`, `http://127.0.0.1:${target.port}/bytes/250`]);
    assert.equal(entries[0].response.content.text, `target GET /page-one`);
    assert.equal(entries[1].response.content.size, 250);
    assert.equal(entries[1].response.content.text, 'x'.repeat(100));
    assert.equal(entries[1].response.content._truncated, true);
    for (const e of entries) for (const k of ['send', 'wait', 'receive']) assert.ok(e.timings[k] >= 0, k);

    // A time range before the exchanges holds none.
    await page.getByRole('button', { name: 'Export HAR' }).click();
    await dlg.getByLabel('Exchanges up to').fill('2001-01-01T00:00');
    const [empty] = await Promise.all([
      page.waitForEvent('download'),
      dlg.getByRole('button', { name: 'Download' }).click(),
    ]);
    assert.deepEqual(JSON.parse(readFileSync(await empty.path(), 'utf8')).log.entries, []);

    // The record of the cut exchange opens with the exchange itself: heads, body as hex, timing.
    const row = page.locator('.vbody .vrow:not([hidden])', { hasText: '/bytes/250' }).first();
    await row.click();
    const record = page.locator('dialog[open]');
    const exchange = record.locator('.exchange');
    await exchange.waitFor({ timeout: 10000 });
    await exchange.locator('[data-group="Response Headers"]', { hasText: 'Content-Type' }).waitFor();
    await exchange.locator('[data-cut=true]', { hasText: '100 of 250 bytes' }).waitFor();
    const body = exchange.locator('[data-group="Response body"] pre');
    assert.equal(await body.textContent(), 'x'.repeat(100));
    await exchange.locator('[data-group="Response body"]').getByRole('button', { name: 'As hex' }).click();
    assert.match(await body.textContent(), /^00000000  78 78 78/);
    await exchange.locator('[data-group=timing]', { hasText: 'Wait' }).waitFor();
    await screenshots(page, 'log-exchange-detail');
  });
});
