// One captured exchange of an inspection port in full, as the exchange store keeps it (a HAR
// entry): both heads, both bodies as text or as hex, and where the time went.
import { h, clear } from './ui.js';
import { call } from './api.js';
import { t } from './i18n.js';

const PHASES = [['blocked', 'Blocked'], ['connect', 'Connect'], ['send', 'Send'], ['wait', 'Wait'], ['receive', 'Receive']];
const HEX_LIMIT = 64 * 1024;

function bytesOf(body) {
  if (body.encoding === 'base64') {
    const raw = atob(body.text || '');
    const out = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
    return out;
  }
  return new TextEncoder().encode(body.text || '');
}

// "00000000  48 54 54 50 …  HTTP…", sixteen bytes a line.
export function hexDump(bytes, limit = HEX_LIMIT) {
  const lines = [];
  const n = Math.min(bytes.length, limit);
  for (let off = 0; off < n; off += 16) {
    const row = bytes.slice(off, Math.min(off + 16, n));
    const hex = Array.from(row, b => b.toString(16).padStart(2, '0')).join(' ');
    const chars = Array.from(row, b => (b >= 32 && b < 127 ? String.fromCharCode(b) : '.')).join('');
    lines.push(`${off.toString(16).padStart(8, '0')}  ${hex.padEnd(47)}  ${chars}`);
  }
  if (bytes.length > n) lines.push(`… ${bytes.length - n} ${t('more bytes')}`);
  return lines.join('\n');
}

function headerList(title, headers) {
  const list = h('dl.kv');
  for (const x of headers || []) list.append(h('dt', x.name), h('dd', x.value));
  if (!(headers || []).length) list.append(h('dd.muted', t('(none)')));
  return h('details.group', { open: true, 'data-group': title }, h('summary', t(title), h('span.count', String((headers || []).length))), list);
}

// A body with its Text / Hex switch; binary bodies open as hex.
function bodyBlock(title, body, size) {
  const bytes = bytesOf(body);
  const binary = body.encoding === 'base64';
  const pre = h('pre.code.body');
  const asText = h('button.small', { type: 'button', 'data-view': 'text' }, t('As text'));
  const asHex = h('button.small', { type: 'button', 'data-view': 'hex' }, t('As hex'));
  const show = hex => {
    pre.textContent = hex ? hexDump(bytes) : (binary ? new TextDecoder('utf-8', { fatal: false }).decode(bytes) : body.text);
    pre.dataset.view = hex ? 'hex' : 'text';
    asHex.classList.toggle('primary', hex);
    asText.classList.toggle('primary', !hex);
  };
  asText.addEventListener('click', () => show(false));
  asHex.addEventListener('click', () => show(true));
  show(binary);
  const notes = [];
  if (body._truncated) notes.push(h('p.warn', { 'data-cut': 'true' }, t('The body was cut at the capture limit: {kept} of {size} bytes are kept.', { kept: bytes.length, size })));
  if (body.comment && !body._truncated) notes.push(h('p.muted', body.comment));
  return h('details.group.body-group', { open: true, 'data-group': title },
    h('summary', t(title), h('span.count', `${size} B`)),
    size ? [h('div.inline', asText, asHex), notes, pre] : h('p.muted', t('(empty)')));
}

function timingBlock(entry) {
  const timings = entry.timings || {};
  const total = Math.max(1, Number(entry.time) || 0);
  const list = h('dl.kv.timings');
  for (const [key, label] of PHASES) {
    const v = Number(timings[key]);
    if (!(v >= 0)) continue;
    list.append(h('dt', t(label)),
      h('dd', h('span.timing-bar', { style: { display: 'inline-block', height: '8px', background: 'var(--accent)', width: `${Math.max(1, Math.round(160 * v / total))}px`, marginRight: '8px' } }), `${v} ms`));
  }
  return h('details.group', { open: true, 'data-group': 'timing' },
    h('summary', t('Timing'), h('span.count', `${entry.time} ms`)), list);
}

export function renderExchange(entry) {
  const req = entry.request || {};
  const res = entry.response || {};
  const post = req.postData || { text: '' };
  return h('div.detail.exchange', { 'data-exchange': entry._id || '' },
    h('p', h('strong', `${req.method} `), h('span.exchange-url', req.url), ' → ',
      h('strong.exchange-status', `${res.status} ${res.statusText || ''}`)),
    h('p.muted', `${entry.startedDateTime} · ${req.httpVersion}`),
    timingBlock(entry),
    headerList('Request Headers', req.headers),
    bodyBlock('Request body', post, Number(req.bodySize) || 0),
    headerList('Response Headers', res.headers),
    bodyBlock('Response body', res.content || { text: '' }, Number((res.content || {}).size) || 0));
}

// A section that loads the exchange kept under a usage record's id.
export function exchangeSection(id) {
  const box = h('div.exchange-box', h('p.muted', t('Loading…')));
  call('/api/har/exchange', { id }, { acceptCodes: [0, -1] }).then(env => {
    clear(box);
    if (env.code !== 0) { box.append(h('p.muted', env.msg)); return; }
    box.append(renderExchange(env.data.entry));
  }).catch(e => { clear(box).append(h('p.form-error', t('The captured exchange could not be read') + ': ' + e.message)); });
  return h('section', h('h3', t('Captured exchange')), box);
}
