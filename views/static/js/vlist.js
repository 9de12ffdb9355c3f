// A table of usage records that draws only the rows in sight, so that the log and the live
// monitor stay quick with a hundred thousand records. The log fills it a page at a time: onNearEnd
// is called while the rows in sight come close to the last record held.
import { h, clear, formatBytes } from './ui.js';
import { t } from './i18n.js';

const ROW_H = 32;
const OVERSCAN = 8;
// Rows left below the view when the next page is asked for: about two screens ahead.
const NEAR_END_ROWS = 60;

// Columns of a usage record: key, title and how to show it.
export const RECORD_COLUMNS = [
  // Wide enough for the whole "2026-05-01 12:00:00 CEST": the seconds are what tells records apart.
  { key: 'use_time', title: 'Time', width: 'calc(25ch + 20px)' },
  { key: 'port', title: 'Port', width: '72px' },
  { key: 'use_protocol', title: 'Protocol', width: '80px' },
  { key: 'code', title: 'Code', width: '60px', cls: r => (Number(r.code) === 200 ? 'ok' : Number(r.code) < 0 || Number(r.code) >= 400 ? 'bad' : '') },
  { key: 'host', title: 'Host', width: 'minmax(130px, 1.4fr)' },
  { key: 'url', title: 'URL', width: 'minmax(160px, 2fr)' },
  { key: 'time', title: 'Duration', width: '80px' },
  { key: 'flows', title: 'Traffic', width: '90px', text: r => (typeof r.flows === 'number' ? formatBytes(r.flows) : r.flow_string || '') },
  { key: 'troubleshooting', title: 'Note', width: 'minmax(120px, 1.2fr)', text: r => (r.troubleshooting && r.troubleshooting !== '-' ? r.troubleshooting : '') },
];

export function recordCount(n) {
  return n === 1 ? t('1 record') : t('{n} records', { n: n.toLocaleString('en-US') });
}

function cellText(col, r) {
  if (col.text) return col.text(r);
  const v = r[col.key];
  return v === undefined || v === null ? '' : String(v);
}

export function virtualList({ onOpen, label, onNearEnd }) {
  const template = RECORD_COLUMNS.map(c => c.width).join(' ');
  const head = h('div.vrow.vhead', { role: 'row', style: { gridTemplateColumns: template } },
    RECORD_COLUMNS.map(c => h('div.vcell', { role: 'columnheader' }, t(c.title))));
  const spacer = h('div.vspacer');
  const body = h('div.vbody', { role: 'rowgroup' }, spacer);
  const scroller = h('div.vscroll', { tabindex: 0 }, body);
  const el = h('div.vlist', { role: 'table', 'aria-label': label, 'aria-rowcount': 0 }, head, scroller);
  let items = [];
  let selected = null;
  const pool = [];
  let frame = 0;

  function rowEl() {
    const row = h('div.vrow', { role: 'row', tabindex: -1, style: { gridTemplateColumns: template } },
      RECORD_COLUMNS.map(() => h('div.vcell', { role: 'cell' })));
    row.addEventListener('click', () => open(row));
    row.addEventListener('keydown', e => { if (e.key === 'Enter') open(row); });
    return row;
  }
  function open(row) {
    const item = items[Number(row.dataset.index)];
    if (!item) return;
    selected = item;
    for (const r of pool) r.classList.toggle('selected', items[Number(r.dataset.index)] === selected);
    if (onOpen) onOpen(item);
  }

  function draw() {
    frame = 0;
    const total = items.length;
    spacer.style.height = `${total * ROW_H}px`;
    el.setAttribute('aria-rowcount', String(total));
    const top = scroller.scrollTop;
    // The box is sized by the page; the cap keeps a layout mistake from drawing every row.
    const height = Math.min(scroller.clientHeight || 400, 3000);
    const first = Math.max(0, Math.floor(top / ROW_H) - OVERSCAN);
    const last = Math.min(total, Math.ceil((top + height) / ROW_H) + OVERSCAN);
    const need = last - first;
    while (pool.length < need) { const r = rowEl(); pool.push(r); body.append(r); }
    pool.forEach((row, i) => {
      const idx = first + i;
      if (idx >= last) { row.hidden = true; return; }
      row.hidden = false;
      const item = items[idx];
      row.dataset.index = String(idx);
      row.setAttribute('aria-rowindex', String(idx + 1));
      row.style.transform = `translateY(${idx * ROW_H}px)`;
      row.classList.toggle('selected', item === selected);
      RECORD_COLUMNS.forEach((c, j) => {
        const cell = row.children[j];
        const text = cellText(c, item);
        if (cell.textContent !== text) { cell.textContent = text; cell.title = text; }
        cell.className = 'vcell' + (c.cls ? ' ' + c.cls(item) : '');
      });
    });
    if (onNearEnd && total - last < NEAR_END_ROWS) onNearEnd();
  }
  function schedule() { if (!frame) frame = requestAnimationFrame(draw); }
  scroller.addEventListener('scroll', schedule, { passive: true });
  const resize = new ResizeObserver(schedule);
  resize.observe(scroller);

  return {
    el,
    setItems(list) { items = list; draw(); },
    // The array given to setItems grew or changed in place: draw again where the user is.
    refresh() { draw(); },
    count() { return items.length; },
    scrollToTop() { scroller.scrollTop = 0; draw(); },
    dispose() { resize.disconnect(); if (frame) cancelAnimationFrame(frame); clear(el); },
  };
}
