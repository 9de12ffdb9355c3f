// A use log of a million records, made by the test tool in the test's own HOME. The statistics
// count it; the log page opens it a page at a time, scrolls to older pages, filters by port and by
// a text search, shows a record and downloads the matches as CSV; the live monitor starts from the
// newest records and keeps up with records made at 200 a second by real sessions through a port.
// Every expectation is read from the file the test made.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import {
  startManager, startUpstream, startTarget, launchBrowser, stopAll, waitFor, sleep, canBind,
  makeUseLog, newestRecords, linesHolding, socksGet,
} from './lib/harness.mjs';

const RECORDS = Number(process.env.VOSTEK_E2E_LOG_RECORDS) || 1000000;
const PORTS = 50;
const HOSTS = 5000;
const PAGE = 100;               // records per page of the log page
const NEWEST = 300;             // records the live monitor asks for when it connects
const KEEP = 1000;              // rows the live monitor holds at most
const RATE = 200;               // records a second made while the monitor watches
const LIVE = 1000;              // records made while the monitor watches
const CSV_HEAD = 'rowIndex,uuid,code,url,host,port,status,time,peer_proxy,use_protocol,troubleshooting,use_time,bandwidth,flows,result,create_at';
const LONG = { timeout: 180000, interval: 200 };

const number = n => n.toLocaleString('en-US');
const recordCount = n => (n === 1 ? '1 record' : `${number(n)} records`);

// Lines of the file that match an extended regular expression (grep -c -E).
function countLines(file, pattern) {
  return new Promise((resolve, reject) => {
    execFile('grep', ['-c', '-E', '--', pattern, file], { encoding: 'utf8' }, (err, stdout) => {
      if (err && err.code !== 1) reject(err);
      else resolve(Number(stdout.trim()));
    });
  });
}

// A port number of the log whose proxy port and inspection port can both listen here: the test
// makes it a real port, so that the port filter offers it and live sessions run through it.
async function pickPort(records) {
  const seen = [...new Set(records.map(r => r.port))];
  for (const p of seen) {
    if (p > 1024 && p + 2000 <= 65535 && await canBind(p) && await canBind(p + 2000)) return p;
  }
  throw new Error(`none of the log's ports ${seen.join(', ')} can listen here`);
}

// Starts fn(i) for i < n at `perSecond`, without waiting for one to end before the next.
async function paced(n, perSecond, fn) {
  const started = Date.now();
  const all = [];
  for (let i = 0; i < n; i++) {
    const wait = started + (i * 1000) / perSecond - Date.now();
    if (wait > 0) await sleep(wait);
    all.push(fn(i));
  }
  return Promise.all(all);
}

describe('a use log of a million records', () => {
  let manager, context, page, logFile, newest, port, target;
  const errors = [];

  const summary = () => page.locator('.subbar .summary').textContent();
  const rowCount = async () => Number(await page.locator('.vlist').getAttribute('aria-rowcount'));
  // The rows drawn now: their place in the list (from 1), port, protocol and URL.
  const drawn = () => page.$$eval('.vbody .vrow:not([hidden])', rows => rows.map(r => ({
    index: Number(r.getAttribute('aria-rowindex')), port: r.children[1].textContent,
    protocol: r.children[2].textContent, url: r.children[5].textContent,
  })));
  async function assertDrawnAre(expected, what) {
    const rows = await drawn();
    assert.ok(rows.length > 5, `${what}: ${rows.length} rows drawn`);
    for (const r of rows) {
      assert.ok(r.index <= expected.length, `${what}: row ${r.index} beyond the ${expected.length} expected`);
      assert.equal(r.url, expected[r.index - 1].url, `${what}: row ${r.index}`);
    }
  }

  before(async () => {
    const upstream = await startUpstream();
    target = await startTarget();
    manager = await startManager({
      async prepare({ dataDir, logsDir }) {
        logFile = path.join(logsDir, 'use.log');
        await makeUseLog(logFile, { records: RECORDS, ports: PORTS, hosts: HOSTS });
        newest = newestRecords(logFile, 32 << 20);
        port = await pickPort(newest);
        writeFileSync(path.join(dataDir, 'data.json'), JSON.stringify({
          proxy_lists: [{ port, http_port: 0, name: 'busy', username: upstream.user, password: upstream.password, server: upstream.server }],
        }));
      },
    });
    assert.ok(newest.length > 3 * PAGE + 2000, `${newest.length} records read from the end of the log`);
    context = await launchBrowser();
    page = await context.newPage();
    page.on('pageerror', e => errors.push(e.message));
  });

  after(async () => {
    await stopAll();
    assert.deepEqual(errors, [], 'uncaught errors in the pages');
  });

  test('the statistics count every successful record, saying so while they count', async () => {
    // A record's keys stand in a fixed order: the outcome code comes right after the record id.
    const successes = await countLines(logFile, '^\\{"uuid":"[^"]*","code":200,');
    assert.ok(successes > 0);
    await page.goto(manager.base + '/Dashboard/StatisticsLog');
    const body = page.locator('.stats-body[data-counting]');
    await body.waitFor({ timeout: 60000 });
    await waitFor(async () => {
      const counting = await body.getAttribute('data-counting');
      const note = await page.locator('.counting').count();
      // While the manager counts, the page says so; once done, the note is gone.
      assert.equal(note, counting === 'true' ? 1 : 0, `the counting note while data-counting is ${counting}`);
      return counting === 'false';
    }, { ...LONG, what: 'the count to end' });
    assert.equal(Number(await page.locator('[data-stat=requests]').textContent()), successes);
    const api = await manager.api('/api/log/stats');
    assert.equal(api.data.counting, false);
    assert.equal(api.data.request_num, successes);
  });

  test('the log page opens the newest page and scrolls to older pages', async () => {
    await page.goto(manager.base + '/Dashboard/Log');
    await waitFor(async () => (await summary()).startsWith(`${recordCount(RECORDS)} · `), { ...LONG, what: 'the total of the log' });
    assert.ok(await rowCount() >= PAGE && await rowCount() < 10 * PAGE, `${await rowCount()} records held`);
    await assertDrawnAre(newest, 'the newest page');
    for (let k = 0; k < 3; k++) {
      const held = await rowCount();
      await page.evaluate(() => { const s = document.querySelector('.vscroll'); s.scrollTop = s.scrollHeight; });
      await waitFor(async () => await rowCount() > held, { ...LONG, what: `an older page after ${held} records` });
      await waitFor(async () => (await drawn()).some(r => r.index > held), { what: 'the older rows drawn' });
      await assertDrawnAre(newest, `after scrolling past ${held} records`);
    }
    assert.ok(await page.locator('.vbody .vrow').count() < PAGE, 'scrolling reuses the rows');
  });

  test('the port filter lists the records of one port, newest first', async () => {
    const expected = newest.filter(r => String(r.port).includes(String(port)));
    assert.ok(expected.length > PAGE, `${expected.length} records of port ${port} near the end`);
    await page.getByLabel('Port', { exact: true }).selectOption(String(port));
    // A filtered listing names the log's total beside its own count.
    await waitFor(async () => {
      const rows = await drawn();
      return / in the log/.test(await summary()) && rows.length && rows[0].index === 1 && rows[0].url === expected[0].url;
    }, { ...LONG, what: `the newest record of port ${port}` });
    await assertDrawnAre(expected, `port ${port}`);
    assert.ok((await drawn()).every(r => r.port === String(port)));
    await page.getByLabel('Port', { exact: true }).selectOption('all');
    await waitFor(async () => !/ in the log/.test(await summary()), { ...LONG, what: 'the whole log listed again' });
  });

  test('a text search goes through the whole log, a record opens in full, the matches download as CSV', async () => {
    // A URL from some way back, plain enough to be found in the file as written.
    const pick = newest.slice(2000).find(r => /^[\x21-\x7e]+$/.test(r.url) && !/[<>&"\\]/.test(r.url));
    assert.ok(pick, 'a plain URL near the end of the log');
    const q = pick.url;
    const lower = q.toLowerCase();
    const expected = (await linesHolding(logFile, q, { ignoreCase: true }))
      .filter(r => String(r.url).toLowerCase().includes(lower) || String(r.port).includes(lower)).reverse();
    assert.ok(expected.length >= 1 && expected.some(r => r.uuid === pick.uuid));
    await page.getByLabel('Search URL or port').fill(q);
    await waitFor(async () => {
      const rows = await drawn();
      return / in the log/.test(await summary()) && rows.length && rows[0].url === expected[0].url;
    }, { ...LONG, what: 'the first match' });
    if (expected.length <= PAGE) {
      // Too few matches for a page: the page goes on asking until the oldest record is passed.
      await waitFor(async () => {
        const complete = await page.locator('.subbar .summary').getAttribute('data-complete');
        const text = await summary();
        if (complete !== 'true' && /found so far/.test(text)) {
          assert.equal(await page.locator('.search-state').getAttribute('data-state'), 'searching', text);
        }
        return complete === 'true';
      }, { ...LONG, what: 'the search to pass the oldest record' });
      assert.ok((await summary()).startsWith(`${recordCount(expected.length)} · ${number(RECORDS)} in the log`), await summary());
      assert.equal(await rowCount(), expected.length);
    }
    const rows = await drawn();
    for (const r of rows) assert.equal(r.url, expected[r.index - 1].url);

    await page.locator('.vbody .vrow:not([hidden])').first().click();
    const dlg = page.locator('dialog[open]');
    await dlg.locator('h2', { hasText: `Record of port ${expected[0].port}` }).waitFor();
    assert.ok((await dlg.textContent()).includes(expected[0].uuid), 'the detail shows the record id');
    await dlg.getByRole('button', { name: 'Close' }).last().click();

    await page.getByLabel('Download format').selectOption('csv');
    const [download] = await Promise.all([
      page.waitForEvent('download', { timeout: 180000 }),
      page.getByRole('button', { name: 'Download' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), 'use_log.csv');
    const csv = readFileSync(await download.path(), 'utf8').replace(/^\ufeff/, '');
    const lines = csv.split(/\r?\n/).filter(Boolean);
    assert.equal(lines[0], CSV_HEAD);
    if (expected.length <= PAGE) assert.equal(lines.length - 1, expected.length);
    for (const r of expected.slice(0, PAGE)) assert.ok(csv.includes(r.uuid), `the CSV holds ${r.uuid}`);
  });

  test('the live monitor starts from the newest records and keeps up with 200 a second', async () => {
    await page.goto(manager.base + '/Dashboard/Use');
    await page.locator('.conn[data-state=live]').waitFor({ timeout: 60000 });
    await waitFor(async () => await rowCount() === NEWEST, { ...LONG, what: `the newest ${NEWEST} records` });
    await assertDrawnAre(newest, 'the monitor');

    let most = 0;
    let sampling = true;
    const sampler = (async () => {
      while (sampling) {
        most = Math.max(most, await rowCount());
        await sleep(100);
      }
    })();
    const answers = await paced(LIVE, RATE, i => socksGet(port, target.port, `/live/${i}`));
    answers.forEach((a, i) => assert.match(a, new RegExp(`target GET /live/${i}$`)));
    const received = async () => Number(await page.locator('.conn').getAttribute('data-received'));
    try {
      await waitFor(async () => await received() >= LIVE, { ...LONG, what: `all ${LIVE} live records` });
      await waitFor(async () => await rowCount() === KEEP, { what: `${KEEP} rows held` });
    } finally {
      sampling = false;
      await sampler;
    }
    assert.equal(await received(), LIVE, 'every record once');
    assert.ok(most <= KEEP, `${most} rows held at most`);
    const top = (await drawn())[0];
    assert.equal(top.port, String(port));
    assert.equal(top.protocol, 'socks5');
    const api = await manager.api('/api/log/list', { limit: 1 });
    assert.equal(api.data.total, RECORDS + LIVE);
  });
});
