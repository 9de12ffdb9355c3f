// The log retention settings in General settings: the present sizes of use.log and http_logs.log,
// three limits for each, saved in the user's settings file and shown again after a reload; a
// refused value is said with the manager's message, in the page's own words, and changes nothing;
// a stricter limit, which removes records, is saved only once the user agrees.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startManager, launchBrowser, stopAll, waitFor } from './lib/harness.mjs';

const FILES = [['use_log', 'Use log', 'use.log'], ['capture_log', 'Capture file', 'http_logs.log']];
const LIMITS = [['keep_records', 'Records to keep'], ['keep_days', 'Days to keep'], ['keep_mb', 'Megabytes to keep']];

// The interface's own byte text (views/static/js/ui.js formatBytes): one decimal in the largest
// unit reached.
function formatBytes(n) {
  if (n < 1024) return `${n} B`;
  const units = ['KB', 'MB', 'GB', 'TB'];
  let v = n / 1024, i = 0;
  while (v >= 1024 && i < units.length - 1) { v /= 1024; i++; }
  return `${v.toFixed(1)} ${units[i]}`;
}

function useLogLine(i) {
  return JSON.stringify({
    uuid: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`, code: 200, url: `http://kept${i}.test/`,
    host: `kept${i}.test:80`, port: 10000, status: 'ok', time: '5 ms', peer_proxy: '-', use_protocol: 'socks5',
    troubleshooting: '-', use_time: '2024-05-01 12:00:00', bandwidth: '10 B', flows: 10, flow_string: '10 B',
    result: '', create_at: 1714564800 + i, detail: {},
  });
}

describe('log retention in the general settings', () => {
  let manager, context, page, logsDir;
  const errors = [];
  const card = () => page.locator('[data-section=retention]');
  const input = (file, limit) => card().getByLabel(`${file}: ${limit}`, { exact: true });
  const settingsFile = () => path.join(manager.home, '.config', 'vostek-proxy-manager', 'settings.json');

  before(async () => {
    manager = await startManager({
      useLog: Array.from({ length: 40 }, (_, i) => useLogLine(i)).join('\n') + '\n',
      prepare({ logsDir: dir }) {
        logsDir = dir;
        writeFileSync(path.join(dir, 'http_logs.log'), '{"url":"http://captured.test/"}\n'.repeat(300));
      },
    });
    context = await launchBrowser();
    page = await context.newPage();
    page.on('pageerror', e => errors.push(e.message));
  });

  after(async () => {
    await stopAll();
    assert.deepEqual(errors, [], 'uncaught errors in the pages');
  });

  test('the section shows each file\'s size and no limits at first', async () => {
    await page.goto(manager.base + '/Dashboard/General');
    await card().waitFor();
    for (const [key, , file] of FILES) {
      const size = statSync(path.join(logsDir, file)).size;
      const shown = card().locator(`[data-size=${key}]`);
      assert.equal(Number(await shown.getAttribute('data-bytes')), size, file);
      assert.equal((await shown.textContent()).trim(), `${file} holds ${formatBytes(size)} now.`);
    }
    for (const [, title] of FILES) {
      for (const [, label] of LIMITS) assert.equal(await input(title, label).inputValue(), '', `${title}: ${label}`);
    }
  });

  test('saved limits reach the manager and the settings file and show again after a reload', async () => {
    const wanted = { use_log_keep_records: '5000', use_log_keep_days: '', use_log_keep_mb: '250',
      capture_log_keep_records: '', capture_log_keep_days: '14', capture_log_keep_mb: '' };
    for (const [key, title] of FILES) {
      for (const [limit, label] of LIMITS) await input(title, label).fill(wanted[`${key}_${limit}`]);
    }
    await card().getByRole('button', { name: 'Save log retention' }).click();
    // New limits on records and days can remove records: the page asks first. 250 MB is more
    // than either file holds, so that one is not named.
    const ask = page.locator('dialog[open]', { hasText: 'Remove old records?' });
    await ask.waitFor();
    const asked = await ask.textContent();
    assert.match(asked, /Use log: Records to keep 5000; Capture file: Days to keep 14/);
    assert.doesNotMatch(asked, /Megabytes/);
    await ask.getByRole('button', { name: 'Save and remove' }).click();
    await page.locator('.toast', { hasText: 'The log retention is saved.' }).first().waitFor();
    const api = (await manager.api('/api/log/retention')).data;
    const stored = JSON.parse(readFileSync(settingsFile(), 'utf8'));
    for (const [key] of FILES) {
      for (const [limit] of LIMITS) {
        const want = Number(wanted[`${key}_${limit}`] || 0);
        assert.equal(api[key][limit], want, `${key}.${limit} as the manager answers it`);
        assert.equal(Number(stored[`${key}_${limit}`] ?? 0), want, `${key}_${limit} in ${settingsFile()}`);
      }
    }
    await page.reload();
    await card().waitFor();
    for (const [key, title] of FILES) {
      for (const [limit, label] of LIMITS) {
        assert.equal(await input(title, label).inputValue(), wanted[`${key}_${limit}`], `${title}: ${label} after a reload`);
      }
    }
  });

  test('a refused value shows the manager\'s message naming the field and changes nothing', async () => {
    const before = (await manager.api('/api/log/retention')).data;
    const cases = [
      ['Capture file', 'Days to keep', '-5', 'Capture file: Days to keep'],
      ['Use log', 'Megabytes to keep', '12x', 'Use log: Megabytes to keep'],
      ['Use log', 'Records to keep', 'many', 'Use log: Records to keep'],
    ];
    for (const [title, label, bad, field] of cases) {
      await page.reload();
      await card().waitFor();
      await input(title, label).fill(bad);
      await card().getByRole('button', { name: 'Save log retention' }).click();
      const error = card().locator('.form-error');
      await waitFor(async () => ((await error.textContent()) || '').includes(field), { what: `the message naming ${field}` });
      assert.match(await page.locator('.toast', { hasText: field }).first().textContent(), /could not be saved/);
      assert.doesNotMatch(await error.textContent(), /_keep_/, 'the settings file\'s key');
      const now = (await manager.api('/api/log/retention')).data;
      for (const [key] of FILES) {
        for (const [limit] of LIMITS) assert.equal(now[key][limit], before[key][limit], `${key}.${limit} after ${field}=${bad}`);
      }
    }
    assert.ok(existsSync(settingsFile()));
  });

  test('lowering a limit asks first: Cancel keeps everything, agreeing removes the oldest records', async () => {
    await page.reload();
    await card().waitFor();
    const records = input('Use log', 'Records to keep');
    assert.equal(await records.inputValue(), '5000');
    await records.fill('10');
    await card().getByRole('button', { name: 'Save log retention' }).click();
    const ask = page.locator('dialog[open]', { hasText: 'Remove old records?' });
    await ask.waitFor();
    assert.match(await ask.textContent(), /Use log: Records to keep 10\./);
    await ask.getByRole('button', { name: 'Cancel' }).click();
    await ask.waitFor({ state: 'detached' });
    assert.equal((await manager.api('/api/log/retention')).data.use_log.keep_records, 5000);
    assert.equal((await manager.api('/api/log/list', { limit: 100 })).data.total, 40);

    await card().getByRole('button', { name: 'Save log retention' }).click();
    await ask.waitFor();
    await ask.getByRole('button', { name: 'Save and remove' }).click();
    await page.locator('.toast', { hasText: 'The log retention is saved.' }).first().waitFor();
    assert.equal((await manager.api('/api/log/retention')).data.use_log.keep_records, 10);
    await waitFor(async () => (await manager.api('/api/log/list', { limit: 100 })).data.total === 10,
      { what: 'the log trimmed to 10 records' });

    // Raising it removes nothing: saved without a question.
    await records.fill('20');
    await card().getByRole('button', { name: 'Save log retention' }).click();
    await page.locator('.toast', { hasText: 'The log retention is saved.' }).nth(0).waitFor();
    await waitFor(async () => (await manager.api('/api/log/retention')).data.use_log.keep_records === 20,
      { what: 'the raised limit' });
    assert.equal(await page.locator('dialog[open]').count(), 0);
  });
});
