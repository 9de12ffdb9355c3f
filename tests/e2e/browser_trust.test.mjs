// Trusting the inspection certificate in the browsers' store from the interface: offered when a
// port's browser is opened in an inspection mode while the certificate is not trusted, and in the
// general settings with its undo. The port's browser is the tests' stand-in (build/tools), found
// on PATH as chromium; the store is the real NSS database under the manager's HOME (certutil).
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, mkdirSync, symlinkSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import os from 'node:os';
import path from 'node:path';
import { startManager, launchBrowser, freePortPair, waitFor, stopAll, BINARY } from './lib/harness.mjs';

const FAKE = path.join(path.dirname(BINARY), 'tools', 'fake_browser');

function hasCertutil() {
  try { execFileSync('sh', ['-c', 'command -v certutil'], { stdio: 'ignore' }); return true; } catch { return false; }
}

// pids of processes started with exactly this argument.
function processesWith(argument) {
  const pids = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readFileSync(`/proc/${name}/cmdline`).toString().split('\0').includes(argument)) pids.push(Number(name));
    } catch { /* ended */ }
  }
  return pids;
}

describe('trusting the inspection certificate in the browsers', { skip: !hasCertutil() || !existsSync(FAKE) }, () => {
  let manager, context, page, port, log, dir;
  const errors = [];

  before(async () => {
    port = await freePortPair();
    dir = mkdtempSync(path.join(os.tmpdir(), 'vostek-e2e-browser-'));
    mkdirSync(path.join(dir, 'bin'));
    log = path.join(dir, 'log');
    mkdirSync(log);
    symlinkSync(FAKE, path.join(dir, 'bin', 'chromium'));
    manager = await startManager({
      data: {
        proxy_lists: [{ port, http_port: 0, name: 'inspected', username: 'u', password: 'p', server: '127.0.0.1:1' }],
        browser_type: { chrome: [{ port, browser: 'chrome', browser_address: '', incognito: 0, close_other: 0,
          header: '', language: 'en', mode: 'HTTPS' }], edge: [] },
      },
      env: { PATH: `${path.join(dir, 'bin')}:/usr/bin:/bin`, FAKE_BROWSER_LOG: log },
    });
    context = await launchBrowser();
    page = await context.newPage();
    page.on('pageerror', e => errors.push(e.message));
  });

  after(async () => {
    if (manager) await manager.api('/api/close', { port: String(port), browse: 'chrome' });
    await stopAll();
    if (dir) rmSync(dir, { recursive: true, force: true });
    assert.deepEqual(errors, [], 'uncaught errors in the pages');
  });

  test('opening the browser in mode HTTPS offers to trust the certificate, and reopens it', async () => {
    await page.goto(manager.base + '/');
    const row = page.locator(`tr[data-port="${port}"]`);
    await row.getByRole('button', { name: 'Open browser' }).click();
    const dlg = page.locator('dialog[open]', { hasText: 'HTTPS pages will fail in this browser' });
    await dlg.waitFor();
    assert.match(await dlg.textContent(), /\.pki\/nssdb/);
    await dlg.getByRole('button', { name: 'Trust and reopen' }).click();
    await page.locator('.toast', { hasText: 'The browsers now trust the inspection certificate.' }).first().waitFor();
    assert.deepEqual(await manager.api('/api/check_cert'), { code: 0, data: true, msg: 'OK' });
    // The browser was closed and started again: one runs on the port's profile.
    const profile = `--user-data-dir=${manager.dataDir}/${port}/data`;
    await waitFor(() => processesWith(profile).length === 1, { what: 'the reopened browser' });
    assert.equal(readdirSync(log).filter(f => !f.endsWith('.tmp')).length, 2);
  });

  test('general settings show the store, remove the certificate and trust it again', async () => {
    await page.goto(manager.base + '/Dashboard/General');
    const card = page.locator('[data-section=certificate]');
    await card.locator('.trust-state', { hasText: /^Trusted in/ }).waitFor();
    assert.match(await card.locator('.trust-state').textContent(), /\.pki\/nssdb/);
    await card.getByRole('button', { name: 'Remove it from the browsers' }).click();
    await card.locator('.trust-state', { hasText: /^Not trusted in/ }).waitFor();
    assert.deepEqual(await manager.api('/api/check_cert'), { code: 0, data: false, msg: 'Fail' });
    // Never without asking: Cancel leaves it as it is.
    await card.getByRole('button', { name: 'Trust the inspection certificate in browsers' }).click();
    await page.locator('dialog[open]').getByRole('button', { name: 'Cancel' }).click();
    assert.deepEqual(await manager.api('/api/check_cert'), { code: 0, data: false, msg: 'Fail' });
    await card.getByRole('button', { name: 'Trust the inspection certificate in browsers' }).click();
    await page.locator('dialog[open]').getByRole('button', { name: 'Trust', exact: true }).click();
    await card.locator('.trust-state', { hasText: /^Trusted in/ }).waitFor();
    assert.deepEqual(await manager.api('/api/check_cert'), { code: 0, data: true, msg: 'OK' });
  });
});
