// The web interface in a real browser against the running manager, a real microsocks upstream
// and a local target. The steps build on each other, as a user's session would.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import {
  startUpstream, startTarget, startManager, launchBrowser, curlThrough,
  freePortPair, waitFor, screenshots, stopAll, sleep,
} from './lib/harness.mjs';

const pageErrors = [];

function watch(page) {
  page.on('pageerror', e => pageErrors.push(`${page.url()}: ${e.message}`));
  return page;
}

async function toastText(page, pattern) {
  const t = page.locator('.toast', { hasText: pattern }).first();
  await t.waitFor({ timeout: 10000 });
  return t.textContent();
}

async function summaryCount(page) {
  const text = await page.locator('.subbar .summary').first().textContent();
  const m = /([\d,]+) records/.exec(text);
  return m ? Number(m[1].replace(/,/g, '')) : -1;
}

async function waitSummary(page, pred, what) {
  let last = '';
  try {
    return await waitFor(async () => {
      last = await page.locator('.subbar .summary').first().textContent();
      const n = await summaryCount(page);
      return pred(n) ? { n } : false;
    }, { what, timeout: 15000 }).then(r => r.n);
  } catch (e) {
    throw new Error(`${e.message} (the page says “${last}”)`);
  }
}

describe('the manager in a browser', () => {
  let upstream, target, manager, context, page, port, testPort, testUpstream;

  before(async () => {
    upstream = await startUpstream();
    target = await startTarget();
    testUpstream = await startUpstream('tester', 'secret-pw');
    manager = await startManager();
    context = await launchBrowser();
    page = watch(await context.newPage());
    port = await freePortPair();
  });

  after(async () => {
    await stopAll();
    assert.deepEqual(pageErrors, [], 'uncaught errors in the pages');
  });

  test('a port made in the form shows in the table, open', async () => {
    await page.goto(manager.base + '/');
    await page.locator('.empty', { hasText: 'No ports yet' }).waitFor();
    await page.getByRole('button', { name: 'New port' }).click();
    const dlg = page.locator('dialog[open]');
    await dlg.getByLabel('Name', { exact: true }).fill('shop');
    await dlg.getByLabel('Local port').fill(String(port));
    await dlg.getByRole('button', { name: 'Check' }).click();
    await dlg.locator('.check-result', { hasText: `Port ${port} is free.` }).waitFor();
    // The upstream login is required: the form says so instead of sending.
    await dlg.getByRole('button', { name: 'Make port' }).click();
    await dlg.locator('.form-error', { hasText: 'Fill in: Upstream user name, Password, Server.' }).waitFor();
    await dlg.getByLabel('Upstream user name').fill(upstream.user);
    await dlg.getByLabel('Password').fill(upstream.password);
    // The session type that leaves the user name as it is comes first.
    assert.equal(await dlg.getByLabel('Session type').inputValue(), '2');
    // A server without its port, and a local port that cannot exist, are named before sending.
    await dlg.getByLabel('Server').fill('127.0.0.1');
    await dlg.getByRole('button', { name: 'Make port' }).click();
    await dlg.locator('.form-error', { hasText: 'The server 127.0.0.1 has no port: write it as host:port' }).waitFor();
    await dlg.getByLabel('Server').fill(upstream.server);
    await dlg.getByLabel('Local port').fill('70000');
    await dlg.getByRole('button', { name: 'Make port' }).click();
    await dlg.locator('.form-error', { hasText: 'The local port must be a whole number from 1 to 65535' }).waitFor();
    await screenshots(page, 'new-port-checks');
    await dlg.getByLabel('Local port').fill(String(port));
    await dlg.getByRole('button', { name: 'Make port' }).click();
    assert.match(await toastText(page, 'is ready'), new RegExp(`Port ${port} is ready`));
    const row = page.locator(`tr[data-port="${port}"]`);
    await row.waitFor();
    assert.match(await row.textContent(), /shop/);
    assert.equal((await row.locator('td.state').textContent()).trim(), 'Open');
    const detail = await manager.api('/api/config_detail', { port });
    assert.equal(detail.data.username, upstream.user);
    assert.equal(detail.data.server, upstream.server);
  });

  test('who may use the ports is chosen in general settings and shown on the ports page', async () => {
    await page.goto(manager.base + '/');
    const note = page.locator('.subbar .accept-clients-note');
    await note.filter({ hasText: 'Clients accepted from: This computer only' }).waitFor();
    await note.click();
    const card = page.locator('[data-section=accept-clients]');
    await card.waitFor();
    assert.equal(await card.getByLabel('This computer only').isChecked(), true);
    await card.getByLabel('My local network (the lists apply)').check();
    await toastText(page, 'The ports now accept clients from: My local network (the lists apply).');
    await screenshots(page, 'general-accept-clients');
    const g = await manager.api('/api/info/general');
    assert.deepEqual([g.data.accept_clients, g.data.accept_clients_chosen], ['local_network', true]);
    await page.goto(manager.base + '/');
    await note.filter({ hasText: 'Clients accepted from: My local network (the lists apply)' }).waitFor();
    await screenshots(page, 'ports-accept-clients');
    await page.goto(manager.base + '/Dashboard/General');
    await card.getByLabel('This computer only').check();
    await toastText(page, 'The ports now accept clients from: This computer only.');
    assert.equal((await manager.api('/api/info/general')).data.accept_clients, 'this_computer');
  });

  test('the switch in general settings starts the manager at login and stops doing so', async () => {
    const entry = path.join(manager.home, '.config', 'autostart', 'vostek-proxy-manager.desktop');
    await page.goto(manager.base + '/Dashboard/General');
    const card = page.locator('[data-section=autostart]');
    const sw = card.getByRole('switch', { name: 'Start Vostek Proxy Manager when I log in' });
    assert.equal(await sw.isChecked(), false);
    assert.match(await card.textContent(), /autostart\/vostek-proxy-manager\.desktop/);
    await card.locator('label.switch').click();
    await toastText(page, 'The manager now starts when you log in.');
    assert.match(readFileSync(entry, 'utf8'), /^Exec=\/.*vostek-proxy-manager$/m);
    // The state comes from the file: a reload shows it on.
    await page.reload();
    await waitFor(() => sw.isChecked(), { what: 'the switch to show the entry' });
    await card.locator('label.switch').click();
    await toastText(page, 'The manager no longer starts when you log in.');
    assert.equal(existsSync(entry), false);
  });

  test('the column choice in general settings shapes the port table', async () => {
    await page.goto(manager.base + '/Dashboard/General');
    const card = page.locator('[data-section=columns]');
    for (const code of ['connect_num', 'connect_flows']) {
      const box = card.locator('label.column-choice', { hasText: code }).locator('input');
      await box.check();
    }
    await card.getByRole('button', { name: 'Save columns' }).click();
    await toastText(page, 'The columns are saved.');
    await page.locator('[data-section=certificate] .cert-result p').waitFor();
    await page.goto(manager.base + '/Dashboard/ProxyServer');
    await page.locator(`tr[data-port="${port}"] td[data-code=connect_flows]`).waitFor();
    await page.locator(`tr[data-port="${port}"] td[data-code=connect_num]`).waitFor();
  });

  test('traffic through the port moves the counters without a reload', async () => {
    await page.evaluate(() => { window.__sameDocument = true; });
    const cell = page.locator(`tr[data-port="${port}"] td[data-code=connect_num]`);
    const before = Number((await cell.textContent()).trim()) || 0;
    const http = await curlThrough(port, `http://127.0.0.1:${target.port}/bytes/40000`);
    assert.equal(http.code, 0, 'HTTP-proxy request through the port');
    assert.equal(http.body.length, 40000);
    const socks = await curlThrough(port, `http://127.0.0.1:${target.port}/socks-page`, { socks: true });
    assert.equal(socks.code, 0, 'SOCKS5 request through the port');
    assert.match(socks.body, /target GET \/socks-page/);
    await waitFor(async () => Number((await cell.textContent()).trim()) >= before + 2, { what: 'connect_num to grow', timeout: 15000 });
    const flows = await page.locator(`tr[data-port="${port}"] td[data-code=connect_flows]`).textContent();
    assert.match(flows, /^\d+\.\d (KB|MB)$/, `traffic with one decimal and its unit, got ${flows}`);
    assert.equal(await page.evaluate(() => window.__sameDocument), true, 'the page was not reloaded');
  });

  test('the log lists the records, its filters narrow them, a record opens in full', async () => {
    // More records of both kinds to filter between.
    for (let i = 0; i < 3; i++) await curlThrough(port, `http://127.0.0.1:${target.port}/socks-${i}`, { socks: true });
    await page.goto(manager.base + '/Dashboard/Log');
    const all = await waitSummary(page, n => n >= 4, 'the log to list the records');
    const api = await manager.api('/api/log/list', { protocol: 'socks5' });
    const socksCount = api.data.length;
    assert.ok(socksCount >= 4 && socksCount <= all);
    await page.getByLabel('Protocol').selectOption('socks5');
    await waitSummary(page, n => n === socksCount, `the socks5 filter to list ${socksCount}`);
    await page.getByLabel('Host contains').fill('no-such-host.example');
    await waitSummary(page, n => n === 0, 'an address nobody used to list nothing');
    await page.getByLabel('Host contains').fill('');
    await page.getByLabel('Search URL or port').fill(String(port));
    await waitSummary(page, n => n === socksCount, 'the port search to keep the socks5 records');
    const first = page.locator('.vbody .vrow:not([hidden])').first();
    assert.match(await first.textContent(), /socks5/);
    await first.click();
    const dlg = page.locator('dialog[open]');
    await dlg.locator('h2', { hasText: `Record of port ${port}` }).waitFor();
    assert.match(await dlg.textContent(), /127\.0\.0\.1/);
    await dlg.getByRole('button', { name: 'Close' }).last().click();
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Download' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), 'use_log.json');
    const saved = JSON.parse(readFileSync(await download.path(), 'utf8'));
    assert.equal(saved.length, socksCount);
    assert.ok(saved.every(r => r.use_protocol.includes('socks5')));
  });

  test('the live monitor shows a record as it happens', async () => {
    await page.goto(manager.base + '/Dashboard/Use');
    await page.locator('.conn[data-state=live]').waitFor({ timeout: 15000 });
    const before = await waitSummary(page, n => n >= 0, 'the monitor to show the log');
    const r = await curlThrough(port, `http://127.0.0.1:${target.port}/live-check`, { socks: true });
    assert.equal(r.code, 0);
    await waitSummary(page, n => n === before + 1, 'the new record in the monitor');
    const newest = page.locator('.vbody .vrow:not([hidden])').first();
    assert.match(await newest.textContent(), new RegExp(`${port}\\s*socks5`));
    // The same view is served on /ws.
    const ws = watch(await context.newPage());
    await ws.goto(manager.base + '/ws');
    await ws.locator('.conn[data-state=live]').waitFor({ timeout: 15000 });
    await ws.close();
  });

  test('statistics show the tables and a chart, and download as CSV', async () => {
    await page.goto(manager.base + '/Dashboard/StatisticsLog');
    // The earlier steps sent at least six requests through the port; the figure comes after the page loads.
    const api = await manager.api('/api/log/stats');
    assert.ok(api.data.request_num >= 5, `${api.data.request_num} requests counted`);
    await waitFor(async () => Number(await page.locator('[data-stat=requests]').textContent()) === api.data.request_num,
      { what: `the page to show ${api.data.request_num} requests` });
    assert.match(await page.locator('table[data-table=protocol]').textContent(), /socks5/);
    assert.ok(await page.locator('svg.chart rect').count() >= 2, 'bars in the chart');
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Download CSV' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), 'StatsRecord.csv');
    const csv = readFileSync(await download.path(), 'utf8');
    assert.ok(csv.startsWith('\ufeffTitle,Requests,Traffic\n'), csv.slice(0, 40));
    assert.match(csv, /\nsocks5,\d+,\d+\n/);
  });

  test('a domain black list refuses the connection and the log says why', async () => {
    await page.goto(manager.base + `/Dashboard/Setting?port=${port}`);
    const domains = page.locator('[data-section=domain]');
    await domains.locator('label.switch').click();
    await domains.getByLabel('Refuse the black list').check();
    const black = domains.locator('[data-list=domain_black]');
    await black.locator('input').fill('127.0.0.1');
    await black.getByRole('button', { name: 'Add' }).click();
    await page.getByRole('button', { name: 'Save' }).click();
    await toastText(page, 'are saved');
    const s = await manager.api('/api/info/setting', { port });
    assert.equal(s.data.domain_enable, true);
    assert.equal(s.data.domain_mode, 2);
    assert.deepEqual(s.data.domain_black, ['127.0.0.1']);
    const r = await curlThrough(port, `http://127.0.0.1:${target.port}/refused`, { socks: true });
    assert.notEqual(r.code, 0, 'the refused connection fails');
    await page.goto(manager.base + '/Dashboard/Log');
    await page.getByLabel('Search URL or port').fill(String(port));
    await waitSummary(page, n => n > 0, 'the records of the port');
    await page.locator('.vbody .vrow', { hasText: 'On the domain blacklist' }).first().waitFor();
    // Turn the list off again through the page; traffic flows once more.
    await page.goto(manager.base + `/Dashboard/Setting?port=${port}`);
    await page.locator('[data-section=domain] label.switch').click();
    await page.getByRole('button', { name: 'Save' }).click();
    await toastText(page, 'are saved');
    const again = await curlThrough(port, `http://127.0.0.1:${target.port}/allowed`, { socks: true });
    assert.equal(again.code, 0);
  });

  test('port actions: copy, close and open, delete with confirmation, CSV export', async () => {
    await page.goto(manager.base + '/');
    const row = page.locator(`tr[data-port="${port}"]`);
    await row.locator('summary').click();
    await row.getByRole('button', { name: 'Duplicate' }).click();
    const copied = await toastText(page, 'copied to port');
    const copyPort = Number(/copied to port (\d+)/.exec(copied)[1]);
    const copyRow = page.locator(`tr[data-port="${copyPort}"]`);
    await copyRow.waitFor();
    assert.match(await copyRow.textContent(), /shop_copy_1/);

    await row.getByRole('button', { name: 'Close', exact: true }).click();
    await row.locator('td.state', { hasText: 'Closed' }).waitFor();
    // A SOCKS5 client is told the connection failed; an HTTP-proxy client gets 502 and the reason.
    const refused = await curlThrough(port, `http://127.0.0.1:${target.port}/closed`, { socks: true });
    assert.notEqual(refused.code, 0, 'a closed port carries no SOCKS5 traffic');
    const closed = await curlThrough(port, `http://127.0.0.1:${target.port}/closed`, { status: true });
    assert.match(closed.body, /The port is closed in the manager/, 'a closed port carries no traffic');
    assert.doesNotMatch(closed.body, /target GET/);
    assert.equal(closed.status, 502);
    await row.getByRole('button', { name: 'Open', exact: true }).click();
    await row.locator('td.state', { hasText: 'Open' }).waitFor();
    assert.equal((await curlThrough(port, `http://127.0.0.1:${target.port}/reopened`, { socks: true })).code, 0);

    await copyRow.locator('summary').click();
    await copyRow.getByRole('button', { name: 'Delete' }).click();
    const dlg = page.locator('dialog[open]');
    await dlg.getByRole('button', { name: 'Cancel' }).click();
    await sleep(300);
    assert.equal(await copyRow.count(), 1, 'cancel keeps the port');
    await copyRow.locator('summary').click();
    await copyRow.getByRole('button', { name: 'Delete' }).click();
    await page.locator('dialog[open]').getByRole('button', { name: 'Delete' }).click();
    await copyRow.waitFor({ state: 'detached' });
    const list = await manager.api('/api/account_list');
    assert.ok(!list.data.list.some(r => r.port === copyPort));

    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Export CSV' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), 'ProxyList.csv');
    const csv = readFileSync(await download.path(), 'utf8');
    assert.ok(csv.startsWith('\ufeffInternal name,Username,Password,Server,Port,Status\n'));
    assert.match(csv, new RegExp(`\\nshop,${upstream.user},${upstream.password},${upstream.server.replace(/\./g, '\\.')},${port},`));
  });

  test('the port test shows the answer like a network panel', async () => {
    // A port with an upstream of its own, for the port test.
    const made = await manager.api('/api/set_port', { name: 'tester', username: 'tester', password: 'secret-pw', server: testUpstream.server });
    assert.equal(made.code, 0);
    testPort = made.data.port;
    await page.goto(manager.base + '/');
    const testRow = page.locator(`tr[data-port="${testPort}"]`);
    await testRow.getByRole('button', { name: 'Test' }).click();
    let dlg = page.locator('dialog[open]');
    // The dialog says what is tested: the default address until one is typed.
    const info = (await manager.api('/api/app_info')).data;
    const untyped = info.test_url
      ? `Tests ${info.test_url} through the upstream SOCKS5 server ${testUpstream.server} as tester.`
      : 'No test address: type one (the manager has no default test address).';
    await dlg.locator('.test-target', { hasText: untyped }).waitFor();
    await dlg.getByLabel('Test address').fill(`http://127.0.0.1:${target.port}/port-test`);
    await dlg.locator('.test-target', { hasText: `Tests http://127.0.0.1:${target.port}/port-test through` }).waitFor();
    await dlg.getByRole('button', { name: 'Run test' }).click();
    await dlg.locator('.test-head', { hasText: /Status 200\b/ }).waitFor({ timeout: 15000 });
    assert.match(await dlg.locator('pre.body').textContent(), /target GET \/port-test/);
    assert.match(await dlg.locator('details[data-group=General]').textContent(), /Request Method\s*GET/);
    assert.match(await dlg.locator('.detail-time-value').textContent(), /^\d+ ms$/);
    await screenshots(page, 'port-test');
    // A refused login says so.
    await manager.api('/api/set_port', { port: testPort, name: 'tester', username: 'tester', password: 'wrong', server: testUpstream.server });
    await dlg.getByRole('button', { name: 'Run test' }).click();
    await dlg.locator('.form-error', { hasText: `the upstream SOCKS5 server ${testUpstream.server} refused the user name and password` })
      .waitFor({ timeout: 15000 });
    await dlg.getByRole('button', { name: 'Close' }).last().click();

  });

  test('the language switch changes the column titles and the interface', async () => {
    await page.goto(manager.base + '/');
    await page.locator(`tr[data-port="${port}"]`).waitFor();
    const en = await page.locator('thead th[data-code]').allTextContents();
    await page.getByLabel('Language').selectOption('fr');
    const api = await manager.api('/api/account_list', { lang: 'fr' });
    const want = api.data.columns.map(c => c.title);
    await waitFor(async () => {
      const got = await page.locator('thead th[data-code]:not([data-code=_state])').allTextContents();
      return JSON.stringify(got.map(s => s.trim())) === JSON.stringify(want);
    }, { what: 'French column titles' });
    assert.notDeepEqual(want, en.slice(1));
    assert.equal((await page.locator('a.nav-link[data-view=log] .nav-label').textContent()).trim(), 'Journal');
    await page.reload();
    await page.locator('a.nav-link[data-view=log] .nav-label', { hasText: 'Journal' }).waitFor();
    await page.getByLabel('Langue').selectOption('en');
    await page.locator('a.nav-link[data-view=log] .nav-label', { hasText: 'Log' }).waitFor();
  });

  test('help is the manager\'s own page, in the interface language, naming where the files live', async () => {
    const info = (await manager.api('/api/app_info')).data;
    await page.goto(manager.base + '/Dashboard/UserFeedback');
    const guide = page.locator('[data-help=guide]');
    await guide.waitFor();
    const text = await guide.textContent();
    for (const want of [info.key_file, info.data_folder, info.ca_certificate, `http://127.0.0.1:${new URL(manager.base).port}/`]) {
      assert.ok(want && text.includes(want), `the help page names ${want}`);
    }
    await page.getByLabel('Language').selectOption('es');
    await page.locator('[data-help=guide][lang=es]', { hasText: 'Dónde están sus datos' }).waitFor();
    assert.ok((await page.locator('[data-help=guide]').textContent()).includes(info.key_file));
    await page.getByLabel('Idioma').selectOption('en');
    await page.locator('[data-help=guide][lang=en]').waitFor();
  });

  test('the configuration view shows the live ports and says the download holds passwords in clear', async () => {
    await page.goto(manager.base + '/Dashboard/Configs');
    await page.locator('[data-note=download-clear]', { hasText: 'in clear text' }).waitFor();
    await page.locator('pre.json-doc', { hasText: `"port": ${port}` }).waitFor();
    assert.ok(!(await page.locator('pre.json-doc').textContent()).includes(upstream.password), 'passwords masked');
  });

  test('screenshots of every view', async () => {
    const views = [
      ['/', 'ports'], [`/Dashboard/Rules?port=${port}`, 'rules'], [`/Dashboard/Setting?port=${port}`, 'access'],
      [`/Dashboard/Browser?port=${port}`, 'browser'], ['/Dashboard/General', 'general'], ['/Dashboard/Log', 'log'],
      ['/Dashboard/StatisticsLog', 'statistics'], ['/Dashboard/Use', 'monitor'], ['/ws', 'ws'],
      ['/Dashboard/Configs', 'configs'], ['/Dashboard/UserFeedback', 'feedback'], ['/Login/Login', 'login'],
    ];
    for (const [path, name] of views) {
      await page.goto(manager.base + path);
      await page.locator('#app[aria-busy=false]').waitFor();
      await page.waitForLoadState('networkidle').catch(() => {});
      await sleep(300);
      await screenshots(page, name);
    }
    await page.goto(manager.base + '/Login/Login');
    await page.locator('.auth-card', { hasText: 'Working locally' }).waitFor();
  });

  test('a failed call is said in words', async () => {
    await page.goto(manager.base + '/Dashboard/Log');
    await waitSummary(page, n => n >= 0, 'the log');
    await manager.stop();
    await page.getByRole('button', { name: 'Refresh' }).click();
    assert.match(await toastText(page, 'cannot be reached'), /The log could not be read: The manager cannot be reached/);
  });
});
