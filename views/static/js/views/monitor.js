// The live monitor: usage records as they happen, through the manager's monitoring WebSocket.
// On connecting the page asks for the newest records; after that each message holds only the
// records that arrived since the one before, newest first, and the page puts them on top. The page
// keeps a bounded number of rows, so a long session at a high rate does not grow it. Messages
// that arrive within one frame are drawn together. A lost connection is tried again with a
// growing pause.
import { h, debounce } from '../ui.js';
import { t } from '../i18n.js';
import { virtualList, recordCount } from '../vlist.js';
import { showRecord } from '../recorddetail.js';

// Records asked for when the page connects, and the most the page holds; older rows leave as new
// ones come (the log page has them all).
const NEWEST = 300;
const KEEP = 1000;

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
  let incoming = [];      // records arrived and not drawn yet, newest first (at most KEEP)
  let replace = false;    // incoming is a fresh start (the first message of a connection)
  let firstSeen = false;  // the current connection has sent its first message
  let drawTimer = null;
  let records = null;     // what the page shows, newest first; null until the first message
  let paused = false;
  let messages = 0;
  let received = 0;       // records that arrived after the first message of their connection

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
    if (!records) return [];
    const q = search.value.trim().toLowerCase();
    if (!q) return records;
    return records.filter(r => String(r.port).includes(q) || String(r.host || '').toLowerCase().includes(q) ||
      String(r.url || '').toLowerCase().includes(q));
  }
  function draw() {
    const items = shown();
    list.setItems(items);
    if (!records) { count.textContent = ''; return; }
    const last = records[0] && records[0].use_time ? records[0].use_time : '';
    count.textContent = recordCount(items.length) + (last ? ` · ${t('newest')} ${last}` : '');
  }
  search.addEventListener('input', debounce(draw, 150));
  pause.addEventListener('click', () => {
    paused = !paused;
    pause.setAttribute('aria-pressed', String(paused));
    pause.textContent = paused ? t('Resume') : t('Pause');
    if (!paused && (incoming.length || replace)) take();
  });

  // A message's records join those waiting to be drawn; while the page is paused they wait too,
  // but no more than the page would keep.
  function receive(text) {
    let msg;
    try { msg = JSON.parse(text); } catch { return; }   // the server also echoes what a page sends
    if (!Array.isArray(msg)) return;
    if (!firstSeen) {
      firstSeen = true;
      replace = true;
      incoming = msg.slice(0, KEEP);
    } else {
      received += msg.length;
      state.dataset.received = String(received);
      incoming = msg.length >= KEEP ? msg.slice(0, KEEP) : msg.concat(incoming.slice(0, KEEP - msg.length));
    }
    if (!paused && !drawTimer) drawTimer = setTimeout(take, 100);
  }

  function take() {
    drawTimer = null;
    if (paused) return;
    if (!replace && !incoming.length) return;
    const base = replace || !records ? [] : records;
    records = incoming.length >= KEEP ? incoming : incoming.concat(base.slice(0, KEEP - incoming.length));
    incoming = [];
    replace = false;
    draw();
  }

  function connect() {
    if (disposed) return;
    setState('connecting', t('Connecting to {url}…', { url }));
    firstSeen = false;
    try {
      ws = new WebSocket(`${url}?newest=${NEWEST}`);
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
      receive(e.data);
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
    h('p.muted.hint-line', t('Only the newest monitor page receives records; open one at a time.'), ' ',
      t('It keeps the newest {n} records; the log page has them all.', { n: KEEP.toLocaleString('en-US') })),
    list.el);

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
