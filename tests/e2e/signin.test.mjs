// Signing in at the account service, and the local mode without one.
import { describe, test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startManager, startAccountService, launchBrowser, stopAll, waitFor } from './lib/harness.mjs';

const pageErrors = [];

describe('sign-in', () => {
  after(async () => {
    await stopAll();
    assert.deepEqual(pageErrors, [], 'uncaught errors in the pages');
  });

  test('with an account service: sign in there, then the port list carries the session', async () => {
    const remote = { port: 40123, http_port: 0, name: 'remote-port', user: 'alice', username: 'alice-zone-us',
      password: 'up-pw', server: '127.0.0.1:1', black_white: {}, port_status: 0 };
    const account = await startAccountService({ user: 'alice', password: 'pw-alice', session: 'sess-123', proxyLists: { 40123: remote } });
    const manager = await startManager({ env: { VOSTEK_ACCOUNT_SERVICE_URL: account.url } });
    const context = await launchBrowser();
    const page = await context.newPage();
    page.on('pageerror', e => pageErrors.push(e.message));

    await page.goto(manager.base + '/Dashboard/Log');
    await page.waitForURL('**/Login/Login');
    await page.getByLabel('User name').fill('alice');
    await page.getByLabel('Password').fill('wrong');
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.locator('.form-error', { hasText: 'Wrong user name or password' }).waitFor();
    assert.equal(account.calls.filter(c => c.path === '/proxy_manage/get_config').length, 0);

    await page.getByLabel('Password').fill('pw-alice');
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.waitForURL('**/Dashboard/ProxyServer');
    const row = page.locator('tr[data-port="40123"]');
    await row.waitFor();
    assert.match(await row.textContent(), /remote-port/);
    assert.ok(account.calls.some(c => c.path === '/proxy_manage/get_config' && c.fields.session === 'sess-123'));
    const doc = await manager.api('/api/config');
    assert.equal(doc.data.default.account_id, 'alice');
    assert.equal(doc.data.default.session, 'sess-123');
    assert.match(await page.locator('.account-name').textContent(), /alice/);

    await page.getByRole('button', { name: 'Sign out' }).click();
    await page.waitForURL('**/Login/Login');
    await page.goto(manager.base + '/');
    await page.waitForURL('**/Login/Login');
  });

  test('without an account service the pages work locally and say so', async () => {
    const manager = await startManager();
    const context = await launchBrowser();
    const page = await context.newPage();
    page.on('pageerror', e => pageErrors.push(e.message));
    for (const path of ['/Login/Login', '/Login/Register', '/Login/Forgot']) {
      await page.goto(manager.base + path);
      await page.locator('.auth-card', { hasText: 'Working locally' }).waitFor();
    }
    await page.getByRole('link', { name: 'Open the port list' }).click();
    await page.waitForURL('**/Dashboard/ProxyServer');
    await page.locator('.badge.local', { hasText: 'Local mode' }).waitFor();
    await page.goto(manager.base + '/Dashboard/UserFeedback');
    const version = await waitFor(async () => (await page.locator('[data-field=version]').textContent()).trim(), { what: 'the version' });
    const info = await (await fetch(manager.base + '/api/app_info')).json();
    assert.equal(version, info.data.version);
    assert.notEqual(version, '');
  });
});
