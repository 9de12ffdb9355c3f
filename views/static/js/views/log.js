// The usage log with its five filters (port, free text, category, address, protocol), a record's
// detail, download and clearing. The log can hold millions of records, so the page holds only
// what the user has scrolled through: pages of records, newest first, each asked for with the
// cursor the previous page gave.
import { h, toast, showError, confirmBox, debounce, queryParam } from '../ui.js';
import { data, call, downloadToDisk, ApiError } from '../api.js';
import { t } from '../i18n.js';
import { fetchPortList, portLabel } from '../portlist.js';
import { virtualList, recordCount } from '../vlist.js';
import { showRecord } from '../recorddetail.js';
import { openHarExport } from '../harexport.js';

const PAGE = 100;

const number = n => Number(n).toLocaleString('en-US');

// One answer of /api/log/list with paging fields. A manager that does not page answers the whole
// list (or null): that is the last page.
function pageOf(d) {
  if (d === null || Array.isArray(d)) return { list: d || [], next: '', total: d ? d.length : 0 };
  if (!d || typeof d !== 'object' || !Array.isArray(d.list)) {
    throw new ApiError(t('{path} gave an answer of an unknown shape.', { path: '/api/log/list' }));
  }
  return { list: d.list, next: typeof d.next === 'string' ? d.next : '', total: Number(d.total) || 0 };
}

function filtering(f) {
  const port = f.port.trim().toLowerCase();
  const cate = f.cate.trim().toLowerCase();
  return !!((port && port !== 'all') || f.filter.trim() || (cate && cate !== 'all') || f.address || f.protocol);
}

export async function mount(root) {
  let disposed = false;
  let view = null;   // the listing being shown: its filters, records, cursor and state
  let portRows = [];
  const port = h('select', { name: 'port', 'aria-label': t('Port') }, h('option', { value: 'all' }, t('All proxy ports')));
  const filter = h('input', { name: 'filter', type: 'search', placeholder: t('Search URL or port'), 'aria-label': t('Search URL or port') });
  const cate = h('input', { name: 'cate', list: 'cate-list', placeholder: t('Category'), 'aria-label': t('Category (text in the URL)') });
  const cates = h('datalist#cate-list', ['all', 'http://', 'https://', '.js', '.css', '.png', '.jpg', 'api'].map(v => h('option', { value: v })));
  const address = h('input', { name: 'address', placeholder: t('Host'), 'aria-label': t('Host contains') });
  const protocol = h('select', { name: 'protocol', 'aria-label': t('Protocol') },
    h('option', { value: '' }, t('Any protocol')), ['socks5', 'http', 'https'].map(p => h('option', { value: p }, p)));
  const count = h('span.summary', { 'aria-live': 'polite' });
  const progress = h('span.search-state', { 'data-state': 'idle', 'aria-live': 'polite' });
  const list = virtualList({ label: t('Usage records'), onOpen: showRecord, onNearEnd: () => more(view) });

  const fields = () => ({ port: port.value, filter: filter.value, cate: cate.value, address: address.value, protocol: protocol.value });

  function show(v) {
    if (v !== view) return;
    const n = v.items.length;
    let text;
    if (v.failed && v.total === null) text = '';
    else if (v.total === null) text = t('Loading…');
    else if (v.done) text = recordCount(n) + (v.filtered ? ` · ${t('{n} in the log', { n: number(v.total) })}` : '');
    else if (!v.filtered) text = recordCount(v.total) + ` · ${t('{n} shown', { n: number(n) })}`;
    else text = t('{n} found so far', { n: number(n) }) + ` · ${t('{n} in the log', { n: number(v.total) })}`;
    if (v.ms !== null) text += ` · ${v.ms} ms`;
    count.textContent = text;
    count.dataset.complete = String(v.done);
    const state = v.failed ? 'failed' : v.done ? 'done' : v.searching ? 'searching' : v.busy ? 'loading' : 'more';
    progress.dataset.state = state;
    progress.textContent = state === 'searching' ? t('Searching…')
      : state === 'more' ? t('Scroll down for older records.')
        : state === 'failed' ? t('Refresh to try again.') : '';
  }

  // Asks for the next page of the listing. A text search may answer short pages while it goes
  // through the log; the page then asks again with the cursor until a page's worth has come or the
  // oldest record is passed, and says it is searching meanwhile.
  function more(v) {
    if (!v || v !== view || v.done || v.failed || disposed) return Promise.resolve();
    if (!v.busy) {
      v.busy = true;
      v.pending = fetchMore(v);
    }
    return v.pending;
  }
  async function fetchMore(v) {
    let got = 0;
    try {
      while (!v.done && got < PAGE) {
        const started = performance.now();
        const before = v.next;
        const page = pageOf(await data('/api/log/list', { ...v.fields, limit: PAGE, before }));
        if (disposed || v !== view) return;
        if (v.ms === null) v.ms = Math.round(performance.now() - started);
        for (const r of page.list) v.items.push(r);
        got += page.list.length;
        v.total = page.total;
        v.next = page.next;
        v.done = !page.next;
        if (!v.done && !page.list.length && page.next === before) {
          throw new ApiError(t('The log did not move on past the same place.'));
        }
        v.searching = !v.done && got < PAGE;
        list.refresh();
        show(v);
      }
    } catch (e) {
      if (disposed || v !== view) return;
      v.failed = true;
      showError(e, t('The log could not be read'));
    } finally {
      v.busy = false;
      v.searching = false;
    }
    if (disposed || v !== view) return;
    show(v);
    list.refresh();   // a short list or a tall window: the end may still be in sight
  }

  async function load() {
    const v = { fields: fields(), items: [], next: '', total: null, done: false, busy: false, searching: false, failed: false, ms: null };
    v.filtered = filtering(v.fields);
    view = v;
    list.setItems(v.items);
    list.scrollToTop();
    show(v);
    await more(v);
  }
  const reload = debounce(load, 300);
  for (const el of [filter, cate, address]) el.addEventListener('input', reload);
  for (const el of [port, protocol]) el.addEventListener('change', load);

  const refreshBtn = h('button', { type: 'button', onclick: load }, t('Refresh'));
  // The download goes through the same filters and is written by the manager as it reads the log.
  const format = h('select', { name: 'format', 'aria-label': t('Download format') },
    h('option', { value: 'json' }, 'JSON'), h('option', { value: 'csv' }, 'CSV'));
  const downloadBtn = h('button', { type: 'button' }, t('Download'));
  downloadBtn.addEventListener('click', () => {
    const csv = format.value === 'csv';
    downloadToDisk('/api/log/download', { ...fields(), ...(csv ? { format: 'csv' } : {}) },
      e => showError(e, t('The log download failed')));
    toast(t('Downloading {name}…', { name: csv ? 'use_log.csv' : 'use_log.json' }), 'info');
  });
  const harBtn = h('button', { type: 'button', 'data-action': 'har-export',
    onclick: () => openHarExport(portRows, port.value) }, t('Export HAR'));
  const clearBtn = h('button.danger', { type: 'button' }, t('Clear log'));
  clearBtn.addEventListener('click', async () => {
    if (!(await confirmBox(t('Clear the log'), t('Every usage record is removed, also from the statistics. This cannot be undone.'), t('Clear log')))) return;
    try {
      await call('/api/log/clear', {});
      toast(t('The log is empty.'), 'success');
      load();
    } catch (e) {
      showError(e, t('The log could not be cleared'));
    }
  });

  root.classList.add('fill');
  root.append(
    h('div.filters', port, filter, cate, cates, address, protocol,
      h('div.toolbar-actions', refreshBtn, h('span.split', format, downloadBtn), harBtn, clearBtn)),
    h('div.subbar', count, progress, h('span.muted', t('Click a record for its detail.'))),
    list.el);

  // A link from the port list may name a port; the list is then loaded once the ports are known.
  const wanted = queryParam('port');
  const portsP = fetchPortList('').then(({ list: ports }) => {
    if (disposed) return;
    portRows = ports;
    for (const r of ports) port.append(h('option', { value: r.port }, portLabel(r)));
    if (wanted && ports.some(r => String(r.port) === wanted)) port.value = wanted;
  }).catch(e => showError(e, t('The port list could not be read')));
  if (wanted) await portsP;
  await load();
  return () => { disposed = true; view = null; list.dispose(); };
}
