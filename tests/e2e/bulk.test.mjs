// Work on many ports at once from the ports page, in a real browser against the running manager
// and a real microsocks upstream: a pasted list previewed then made, copies of a port, a fresh
// session and its schedule. The steps build on each other.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, mkdtempSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  startUpstream, startTarget, startManager, launchBrowser, curlThrough, freePortPair, waitFor, screenshots, stopAll,
} from './lib/harness.mjs';

const pageErrors = [];

async function toastText(page, pattern) {
  const t = page.locator('.toast', { hasText: pattern }).first();
  await t.waitFor({ timeout: 15000 });
  return t.textContent();
}

async function portsNow(manager) {
  return (await manager.api('/api/account_list')).data.list.map(r => r.port).sort((a, b) => a - b);
}

async function openMenu(page, port, entry) {
  const row = page.locator(`tr[data-port="${port}"]`);
  await row.locator('details.menu summary').click();
  await row.locator('.menu-list').getByRole('button', { name: entry }).click();
}

describe('many ports at once in the browser', () => {
  let upstream, other, target, manager, context, page, start, made = [];

  before(async () => {
    upstream = await startUpstream('bulk-user', 'p:a@s#s ü');
    other = await startUpstream('other', 'pw2');
    target = await startTarget();
    manager = await startManager();
    context = await launchBrowser();
    page = await context.newPage();
    page.on('pageerror', e => pageErrors.push(`${page.url()}: ${e.message}`));
    start = await freePortPair();
  });

  after(async () => {
    await stopAll();
    assert.deepEqual(pageErrors, [], 'uncaught errors in the pages');
  });

  test('a pasted list shows a preview with each rejected line\'s reason, and nothing is made before the click', async () => {
    await page.goto(manager.base + '/Dashboard/ProxyServer');
    await page.locator('.empty', { hasText: 'No ports yet' }).waitFor();
    await page.getByRole('button', { name: 'Import list' }).click();
    const dlg = page.locator('dialog[open]');
    const list = [
      '# two good lines, a copy of one and a bad one',
      `127.0.0.1:${upstream.port}:${upstream.user}:${upstream.password}`,
      `socks5://${other.user}:${other.password}@127.0.0.1:${other.port}`,
      `127.0.0.1:${upstream.port}:${upstream.user}:${upstream.password}`,
      'http://u:p@127.0.0.1:3128',
    ].join('\r\n');
    await dlg.getByLabel('Proxy list').fill(list);
    await dlg.getByLabel('First local port').fill(String(start));
    await dlg.getByRole('button', { name: 'Preview' }).click();
    const summary = dlg.locator('.import-summary');
    await summary.waitFor();
    assert.equal(await summary.getAttribute('data-accepted'), '2');
    assert.equal(await summary.getAttribute('data-rejected'), '2');
    assert.equal(await dlg.locator('table.import-ports tbody tr').count(), 2);
    assert.match(await dlg.locator('table.import-rejects tr[data-line="4"]').textContent(), /The same server, user name and password as line 2/);
    assert.match(await dlg.locator('table.import-rejects tr[data-line="5"]').textContent(), /must be a SOCKS5 server/);
    // The password shows only when asked for, as it was pasted.
    const secret = dlg.locator('table.import-ports tr[data-line="2"] .secret');
    assert.equal(await secret.textContent(), '••••••');
    await secret.click();
    assert.equal(await secret.textContent(), upstream.password);
    await screenshots(page, 'ports-import-preview');
    assert.deepEqual(await portsNow(manager), []);

    await dlg.getByRole('button', { name: 'Make ports (2)' }).click();
    assert.match(await toastText(page, 'Ports made'), /Ports made: 2 \(/);
    made = await portsNow(manager);
    assert.equal(made.length, 2);
    assert.ok(made[0] >= start);
    for (const port of made) {
      await page.locator(`tr[data-port="${port}"]`).waitFor();
      const r = await curlThrough(port, `http://127.0.0.1:${target.port}/imported-${port}`, { socks: true });
      assert.equal(r.code, 0, `a request through imported port ${port}`);
      assert.equal(r.body, `target GET /imported-${port}`);
    }
  });

  test('a file that is not UTF-8 is imported byte for byte', async () => {
    const dir = mkdtempSync(path.join(os.tmpdir(), 'vostek-e2e-list-'));
    const file = path.join(dir, 'list.txt');
    // "caf\xe9" in Latin-1: no UTF-8 decoder would keep that byte.
    writeFileSync(file, Buffer.concat([Buffer.from(`127.0.0.1:${other.port}:latin:caf`), Buffer.from([0xe9]), Buffer.from('\n')]));
    await page.getByRole('button', { name: 'Import list' }).click();
    const dlg = page.locator('dialog[open]');
    await dlg.getByLabel('Or choose a file').setInputFiles(file);
    await dlg.locator('.file-note', { hasText: 'not UTF-8 text' }).waitFor();
    await dlg.getByRole('button', { name: 'Preview' }).click();
    await dlg.locator('.import-summary[data-accepted="1"]').waitFor();
    await dlg.getByRole('button', { name: 'Make ports (1)' }).click();
    await toastText(page, 'Ports made: 1');
    const port = (await portsNow(manager)).find(p => !made.includes(p));
    // The stored password is the file's bytes: the config download (a JSON string) shows é's byte
    // replaced, so it is read through the CSV export, which writes the bytes as they are.
    const csv = await (await fetch(manager.base + '/api/account_list/download', { method: 'POST', body: new URLSearchParams({ filter: String(port) }) })).arrayBuffer();
    assert.ok(Buffer.from(csv).includes(Buffer.from([0x63, 0x61, 0x66, 0xe9])), 'the byte 0xE9 kept');
    await manager.api('/api/delete_port', { port });
  });

  test('multiply makes copies from the port menu', async () => {
    await page.goto(manager.base + '/Dashboard/ProxyServer');
    const source = made[0];
    await openMenu(page, source, 'Multiply…');
    const dlg = page.locator('dialog[open]');
    await dlg.getByLabel('Number of copies').fill('3');
    await screenshots(page, 'ports-multiply');
    await dlg.getByRole('button', { name: 'Make copies' }).click();
    assert.match(await toastText(page, 'Copies of port'), new RegExp(`Copies of port ${source} made: 3 `));
    const now = await portsNow(manager);
    const copies = now.filter(p => !made.includes(p));
    assert.equal(copies.length, 3);
    for (const port of copies) await page.locator(`tr[data-port="${port}"]`).waitFor();
    const r = await curlThrough(copies[2], `http://127.0.0.1:${target.port}/copy`, { socks: true });
    assert.equal(r.code, 0);
    assert.equal(r.body, 'target GET /copy');
    // A number out of range is refused in the dialog, and nothing is made.
    await openMenu(page, source, 'Multiply…');
    await dlg.getByLabel('Number of copies').fill('501');
    await dlg.getByRole('button', { name: 'Make copies' }).click();
    await dlg.locator('.form-error', { hasText: 'from 1 to 500' }).waitFor();
    await dlg.getByRole('button', { name: 'Cancel' }).click();
    assert.deepEqual(await portsNow(manager), now);
  });

  test('a fresh session and its schedule, from the port menu', async () => {
    const port = (await freePortPair());
    await manager.api('/api/set_port', { username: 'acct-zone-res-session-first', password: 'pw', server: upstream.server, port, minute: '10' });
    await page.goto(manager.base + '/Dashboard/ProxyServer');
    await page.locator(`tr[data-port="${port}"]`).waitFor();
    await openMenu(page, port, 'New session');
    const text = await toastText(page, 'has a new session');
    const id = /\(([a-z0-9]{12})\)/.exec(text)[1];
    const rec = (await manager.api('/api/config_detail', { port })).data;
    assert.equal(rec.username, `acct-zone-res-session-${id}`);
    assert.equal(rec.sessid, id);

    await openMenu(page, port, 'Session schedule…');
    const dlg = page.locator('dialog[open]');
    const minutes = dlg.getByLabel('Every (minutes)');
    assert.equal(await minutes.inputValue(), '0');
    await minutes.fill('15');
    await screenshots(page, 'ports-session-schedule');
    await dlg.getByRole('button', { name: 'Save' }).click();
    await toastText(page, `Port ${port} gets a new session every 15 minutes.`);
    assert.equal((await manager.api('/api/config_detail', { port })).data.session_refresh_minutes, 15);
    // One minute is said as one.
    await openMenu(page, port, 'Session schedule…');
    await dlg.getByLabel('Every (minutes)').fill('1');
    await dlg.getByRole('button', { name: 'Save' }).click();
    await toastText(page, `Port ${port} gets a new session every minute.`);
    assert.equal((await manager.api('/api/config_detail', { port })).data.session_refresh_minutes, 1);

    // A rotating port has no session to renew: the page says why.
    await openMenu(page, made[1], 'New session');
    assert.match(await toastText(page, 'could not get a new session'), /has no session to renew/);
  });
});
