// Traffic statistics of the successful records: per protocol, per port and per host, as tables
// and a chart of traffic and requests, with the CSV download. After a start the manager counts a large log in
// the background; meanwhile the page says so and asks again until the count is done.
import { h, append, toast, showError, loading, clear, emptyState, formatBytes } from '../ui.js';
import { data, download } from '../api.js';
import { t } from '../i18n.js';
import { barChart } from '../chart.js';

const UNIT = { Byte: 1, KB: 1024, MB: 1048576, GB: 1073741824 };
// Hosts shown before the user asks for all of them; the CSV always holds every host.
const TOP_ROWS = 20;
// How often the page asks again while the manager is still counting.
const COUNTING_POLL_MS = 1000;

// The exact byte sum; a manager that sends only the rounded figure and its unit gives that.
function bytesOf(r) {
  if (r.bytes !== undefined) return Number(r.bytes) || 0;
  return (Number(r.flows) || 0) * (UNIT[r.unit] || 1);
}

function table(rows, titleLabel, name) {
  if (!rows.length) return emptyState(t('Nothing yet.'));
  return h('table.grid.stats-table', { 'data-table': name },
    h('thead', h('tr', h('th', titleLabel), h('th.num', t('Requests')), h('th.num', t('Traffic')))),
    h('tbody', rows.map(r => h('tr',
      h('td', r.title || h('span.muted', t('(empty)'))),
      h('td.num', String(r.request_num)),
      h('td.num', { 'data-bytes': bytesOf(r) }, formatBytes(bytesOf(r)))))));
}

// The busiest hosts first (the manager sends them in that order), with a button for the rest.
function topTable(rows, titleLabel, name) {
  if (rows.length <= TOP_ROWS) return table(rows, titleLabel, name);
  const box = h('div', table(rows.slice(0, TOP_ROWS), titleLabel, name));
  const more = h('button', { type: 'button', 'data-action': 'show-all' }, t('Show all {n} hosts', { n: rows.length }));
  more.addEventListener('click', () => { clear(box).append(table(rows, titleLabel, name)); });
  box.append(more);
  return box;
}

function chart(rows, title) {
  const top = rows.slice().sort((a, b) => bytesOf(b) - bytesOf(a) || b.request_num - a.request_num).slice(0, 12);
  return barChart({
    title,
    rows: top.map(r => ({ label: r.title, a: bytesOf(r), b: Number(r.request_num) || 0 })),
    measures: [
      { name: t('Traffic'), format: formatBytes, cls: 'bar-a' },
      { name: t('Requests'), format: v => String(v), cls: 'bar-b' },
    ],
  });
}

export async function mount(root) {
  let disposed = false;
  let pollTimer = null;
  let seq = 0;
  const body = h('div.stats-body');
  const refresh = h('button', { type: 'button' }, t('Refresh'));
  const csv = h('button', { type: 'button' }, t('Download CSV'));
  csv.addEventListener('click', () => download('/api/log/stats_download', {}, 'StatsRecord.csv')
    .then(name => toast(t('Saved {name}.', { name }), 'success'))
    .catch(e => showError(e, t('The statistics download failed'))));
  root.append(h('div.toolbar', h('span.muted', t('Successful requests of the whole log.')), h('div.toolbar-actions', refresh, csv)), body);

  // quiet: a poll while counting redraws in place, without the loading text in between.
  async function load({ quiet = false } = {}) {
    const mine = ++seq;
    clearTimeout(pollTimer);
    pollTimer = null;
    if (!quiet) loading(body);
    let d;
    try {
      d = await data('/api/log/stats', {});
      if (disposed || mine !== seq) return;
    } catch (e) {
      if (disposed || mine !== seq) return;
      clear(body);
      showError(e, t('The statistics could not be read'));
      body.append(emptyState(t('The statistics could not be read.')));
      return;
    }
    const domain = Array.isArray(d.domain) ? d.domain : [];
    const protocol = Array.isArray(d.protocol) ? d.protocol : [];
    const ports = Array.isArray(d.port) ? d.port : [];
    const total = protocol.reduce((n, r) => n + bytesOf(r), 0);
    const counting = d.counting === true;
    append(clear(body), [
      counting ? h('p.counting', { role: 'status' },
        t('The manager is still counting the log; the figures grow until it is done.')) : null,
      h('div.stat-cards',
        h('div.stat', h('span.stat-value', { 'data-stat': 'requests' }, String(d.request_num ?? 0)), h('span.stat-label', t('Successful requests'))),
        h('div.stat', h('span.stat-value', String(domain.length)), h('span.stat-label', t('Hosts listed'))),
        h('div.stat', h('span.stat-value', { 'data-stat': 'traffic' }, formatBytes(total)), h('span.stat-label', t('Traffic by protocol')))),
      h('section.card', h('h2', t('Protocols')),
        protocol.length ? chart(protocol, t('Traffic and requests per protocol')) : null,
        table(protocol, t('Protocol'), 'protocol')),
      h('section.card', { 'data-section': 'ports' }, h('h2', t('Ports')),
        ports.length ? chart(ports, t('Traffic and requests per port')) : null,
        table(ports, t('Port'), 'port')),
      h('section.card', h('h2', t('Hosts')),
        h('p.muted', t('Every host, the busiest first. The CSV holds them all.')),
        domain.length ? chart(domain, t('Traffic and requests per host')) : null,
        topTable(domain, t('Host'), 'domain'))]);
    body.dataset.counting = String(counting);
    if (counting) pollTimer = setTimeout(() => load({ quiet: true }), COUNTING_POLL_MS);
  }
  refresh.addEventListener('click', () => load());
  await load();
  return () => { disposed = true; clearTimeout(pollTimer); };
}
