// The detail view of one HTTP exchange, laid out like a browser's network panel: the groups
// "General", "Request Headers" and "Response Headers" with their rows, the time and the body.
import { h } from './ui.js';
import { t } from './i18n.js';

export function isDetailMap(v) {
  return v && typeof v === 'object' && Array.isArray(v.headers);
}

// A body that is JSON is shown indented; anything else as it came.
export function prettyBody(body) {
  if (body === null || body === undefined) return '';
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  const trimmed = text.trim();
  if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
    try { return JSON.stringify(JSON.parse(trimmed), null, 2); } catch { /* not JSON */ }
  }
  return text;
}

function rowParts(title) {
  const i = String(title).indexOf(': ');
  return i < 0 ? [String(title), ''] : [title.slice(0, i), title.slice(i + 2)];
}

export function renderDetail(detail) {
  const box = h('div.detail');
  const groups = Array.isArray(detail.headers) ? detail.headers : [];
  const time = Number(detail.time);
  box.append(h('div.detail-time', h('span.muted', t('Time')), ' ', h('strong.detail-time-value', `${Number.isFinite(time) ? time : 0} ms`)));
  for (const g of groups) {
    const children = Array.isArray(g.children) ? g.children : [];
    const list = h('dl.kv');
    for (const c of children) {
      const [k, v] = rowParts(c.title || '');
      list.append(h('dt', k), h('dd', v));
    }
    if (!children.length) list.append(h('dd.muted', t('(none)')));
    box.append(h('details.group', { open: true, 'data-group': g.title },
      h('summary', t(g.title || ''), h('span.count', String(children.length))), list));
  }
  const body = prettyBody(detail.body);
  box.append(h('details.group.body-group', { open: true, 'data-group': 'body' },
    h('summary', t('Body'), h('span.count', body ? `${body.length} ${t('chars')}` : '0')),
    body ? h('pre.code.body', body) : h('p.muted', t('(empty)'))));
  return box;
}
