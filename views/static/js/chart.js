// A horizontal bar chart drawn as SVG: one row per entry, with two measures side by side
// (traffic and requests), each scaled to its own largest value.
import { h } from './ui.js';

const NS = 'http://www.w3.org/2000/svg';

function s(tag, attrs, text) {
  const el = document.createElementNS(NS, tag);
  for (const [k, v] of Object.entries(attrs || {})) el.setAttribute(k, String(v));
  if (text !== undefined) el.textContent = text;
  return el;
}

function shorten(text, max) {
  text = String(text);
  return text.length > max ? text.slice(0, max - 1) + '…' : text;
}

// rows: [{label, a, b}], measures: [{name, format, cls}] for a and b.
export function barChart({ rows, measures, title }) {
  const rowH = 30;
  const labelW = 190;
  const gap = 16;
  const barAreaW = 300;
  const width = labelW + 2 * barAreaW + gap * 3;
  const height = 28 + rows.length * rowH + 8;
  const svg = s('svg', { viewBox: `0 0 ${width} ${height}`, role: 'img', 'aria-label': title, class: 'chart', preserveAspectRatio: 'xMinYMin meet' });
  svg.append(s('title', {}, title));
  const maxA = Math.max(1, ...rows.map(r => r.a));
  const maxB = Math.max(1, ...rows.map(r => r.b));
  measures.forEach((m, i) => {
    const x = labelW + gap + i * (barAreaW + gap);
    svg.append(s('text', { x, y: 16, class: 'chart-head' }, m.name));
  });
  rows.forEach((r, k) => {
    const y = 28 + k * rowH;
    svg.append(s('text', { x: labelW - 8, y: y + rowH / 2 + 4, 'text-anchor': 'end', class: 'chart-label' }, shorten(r.label || '(empty)', 28)));
    [[r.a, maxA], [r.b, maxB]].forEach(([v, max], i) => {
      const x = labelW + gap + i * (barAreaW + gap);
      const w = Math.max(v > 0 ? 2 : 0, Math.round((v / max) * (barAreaW - 70)));
      svg.append(s('rect', { x, y: y + 6, width: w, height: rowH - 12, rx: 3, class: measures[i].cls, 'data-value': v }));
      svg.append(s('text', { x: x + w + 6, y: y + rowH / 2 + 4, class: 'chart-value' }, measures[i].format(v)));
    });
  });
  return h('figure.chart-box', svg);
}
