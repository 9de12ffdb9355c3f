// The live monitor: usage records as they happen, through the manager's monitoring WebSocket.
// Each message holds the whole log, newest first; only the latest message is drawn when several
// arrive within one frame. A lost connection is tried again with a growing pause.
import { h, showError, debounce } from '../ui.js';
import { data } from '../api.js';
import { t } from '../i18n.js';
import { virtualList, recordCount } from '../vlist.js';
import { showRecord } from '../recorddetail.js';

function monitorUrl(info) {
  const port = Number(info && info.monitor_port) || 1122;
  const host = ['127.0.0.1', 'localhost', '[::1]'].includes(location.hostname) ? location.hostname : '127.0.0.1';
  return `ws://${host}:${port}/monitoring`;
}

export async function mount(root, ctx) {
  const url = monitorUrl(ctx.info);
  let ws = null;
  let disposed = false;
  let retry = 0;
  let retryTimer = null;
  let pending = null;     // newest message text not drawn yet
  let drawTimer = null;
  let records = [];
  let paused = false;
  let messages = 0;

  const state = h('span.conn', { 'data-state': 'connecting', 'aria-live': 'polite' });
  const count = h('span.summary');
  const search = h('input', { type: 'search', placeholder: t('Filter by port, host or URL'), 'aria-label': t('Filter records') });
  const pause = h('button', { type: 'button', 'aria-pressed': 'false' }, t('Pause'));
  const list = virtualList({ label: t('Live records'), onOpen: showRecord });

  function setState(s, text) {
    state.dataset.state = s;
    state.textContent = text;
  }

  function shown() {
    const q = search.value.trim().toLowerCase();
    if (!q) return records;
    return records.filter(r => String(r.port).includes(q) || String(r.host || '').toLowerCase().includes(q) ||
      String(r.url || '').toLowerCase().includes(q));
  }
  function draw() {
    const items = shown();
    list.setItems(items);
    const last = records[0] && records[0].use_time ? records[0].use_time : '';
    count.textContent = recordCount(items.length) + (last ? ` · ${t('newest')} ${last}` : '');
  }
  search.addEventListener('input', debounce(draw, 150));
  pause.addEventListener('click', () => {
    paused = !paused;
    pause.setAttribute('aria-pressed', String(paused));
    pause.textContent = paused ? t('Resume') : t('Pause');
    if (!paused && pending) take();
  });

  function take() {
    drawTimer = null;
    if (paused || pending === null) return;
    const text = pending;
    pending = null;
    let msg;
    try { msg = JSON.parse(text); } catch { return; }   // the server also echoes what a page sends
    if (!Array.isArray(msg)) return;
    records = msg;
    draw();
  }

  function connect() {
    if (disposed) return;
    setState('connecting', t('Connecting to {url}…', { url }));
    try {
      ws = new WebSocket(url);
    } catch (e) {
      setState('down', t('Cannot connect: {msg}', { msg: e.message }));
      return;
    }
    ws.addEventListener('open', () => {
      retry = 0;
      setState('live', t('Live'));
    });
    ws.addEventListener('message', e => {
      messages++;
      state.dataset.messages = String(messages);
      if (typeof e.data !== 'string') return;
      pending = e.data;
      if (!drawTimer) drawTimer = setTimeout(take, 100);
    });
    ws.addEventListener('close', () => {
      ws = null;
      if (disposed) return;
      const wait = Math.min(10, 2 ** retry);
      retry++;
      setState('down', t('Disconnected from {url}; trying again in {s} s.', { url, s: wait }));
      retryTimer = setTimeout(connect, wait * 1000);
    });
  }

  root.classList.add('fill');
  root.append(
    h('div.toolbar', search, h('div.toolbar-actions', pause)),
    h('div.subbar', state, count),
    h('p.muted.hint-line', t('Only the newest monitor page receives records; open one at a time.')),
    list.el);

  // What the log holds now, until the first live message arrives.
  try {
    const d = await data('/api/log/list', {});
    if (!disposed && Array.isArray(d) && !records.length) { records = d; draw(); }
  } catch (e) {
    if (!disposed) showError(e, t('The log could not be read'));
  }
  draw();
  connect();
  return () => {
    disposed = true;
    clearTimeout(retryTimer);
    clearTimeout(drawTimer);
    if (ws) ws.close();
    list.dispose();
  };
}
