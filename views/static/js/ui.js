// Small DOM helpers shared by every view: element building (text is always set as text, never
// parsed as HTML, because records carry hosts and URLs from the network), toasts and dialogs.
import { t } from './i18n.js';

// h('button.primary', {onclick}, 'Save') -> element. The tag may carry .classes and one #id.
export function h(tag, attrs, ...children) {
  if (attrs == null || typeof attrs !== 'object' || attrs instanceof Node || Array.isArray(attrs)) {
    if (attrs !== undefined && attrs !== null) children.unshift(attrs);
    attrs = {};
  }
  const m = /^([a-z0-9-]*)((?:[.#][\w-]+)*)$/i.exec(tag);
  const el = document.createElement(m && m[1] ? m[1] : 'div');
  if (m && m[2]) {
    for (const part of m[2].match(/[.#][\w-]+/g)) {
      if (part[0] === '.') el.classList.add(part.slice(1));
      else el.id = part.slice(1);
    }
  }
  for (const [k, v] of Object.entries(attrs)) {
    if (v === undefined || v === null || v === false) continue;
    if (k.startsWith('on') && typeof v === 'function') el.addEventListener(k.slice(2), v);
    else if (k === 'class') el.className += (el.className ? ' ' : '') + v;
    else if (k === 'style' && typeof v === 'object') Object.assign(el.style, v);
    else if (k === 'dataset') Object.assign(el.dataset, v);
    else if (k === 'value' || k === 'checked' || k === 'selected' || k === 'disabled') el[k] = v;
    else el.setAttribute(k, v === true ? '' : String(v));
  }
  append(el, children);
  return el;
}

export function append(el, children) {
  for (const c of children.flat(Infinity)) {
    if (c === undefined || c === null || c === false) continue;
    el.append(c instanceof Node ? c : String(c));
  }
  return el;
}

export function clear(el) {
  while (el.firstChild) el.firstChild.remove();
  return el;
}

// Toasts: notices go after a few seconds, errors after longer (they explain what went wrong); a
// click anywhere on a toast closes it, so that none keeps a button under it out of reach. Errors belong to
// the page they were shown on: going to another page takes them away (clearErrorToasts).
const NOTICE_MS = 4000;
const ERROR_MS = 12000;

export function toast(message, kind = 'info') {
  const box = document.getElementById('toasts');
  const close = h('button.toast-close', { type: 'button', 'aria-label': t('Close') }, '×');
  const el = h('div.toast.toast-' + kind, { role: kind === 'error' ? 'alert' : 'status', title: t('Click to close') },
    h('span.toast-text', message), close);
  const wait = kind === 'error' ? ERROR_MS : NOTICE_MS;
  setTimeout(() => el.remove(), wait);
  el.addEventListener('click', () => el.remove());
  box.append(el);
  while (box.children.length > 6) box.firstChild.remove();
  return el;
}

// The error toasts shown so far: a page the user goes on to does not carry them.
export function clearErrorToasts() {
  const box = document.getElementById('toasts');
  if (box) for (const el of box.querySelectorAll('.toast-error')) el.remove();
}

export function showError(err, what) {
  const msg = err && err.message ? err.message : String(err);
  toast(what ? `${what}: ${msg}` : msg, 'error');
}

// A modal dialog. body: element(s); buttons: [{label, kind, onClick -> false keeps it open}].
export function dialog({ title, body, buttons = [], wide = false, onClose }) {
  const dlg = h('dialog.dialog' + (wide ? '.wide' : ''), { 'aria-label': title });
  const footer = h('div.dialog-actions');
  const close = () => { if (dlg.open) dlg.close(); };
  for (const b of buttons) {
    const btn = h('button' + (b.kind ? '.' + b.kind : ''), { type: 'button' }, b.label);
    btn.addEventListener('click', async () => {
      if (!b.onClick) { close(); return; }
      btn.disabled = true;
      try {
        const keep = await b.onClick(btn);
        if (keep !== false) close();
      } finally { btn.disabled = false; }
    });
    footer.append(btn);
  }
  dlg.append(
    h('header.dialog-head', h('h2', title),
      h('button.icon.dialog-x', { type: 'button', 'aria-label': t('Close'), onclick: close }, '×')),
    h('div.dialog-body', body), footer);
  dlg.addEventListener('close', () => { dlg.remove(); if (onClose) onClose(); });
  document.body.append(dlg);
  dlg.showModal();
  return { el: dlg, close };
}

export function confirmBox(title, message, okLabel, kind = 'danger') {
  return new Promise(resolve => {
    let answered = false;
    dialog({
      title, body: h('p', message),
      buttons: [
        { label: t('Cancel') },
        { label: okLabel, kind, onClick: () => { answered = true; } },
      ],
      onClose: () => resolve(answered),
    });
  });
}

// A labelled form row.
export function field(label, input, hint) {
  // The label names the control itself, also when it sits inside a group with a button.
  const control = input.matches('input, select, textarea') ? input : input.querySelector('input, select, textarea') || input;
  const id = control.id || ('f-' + Math.random().toString(36).slice(2, 9));
  control.id = id;
  return h('div.field', h('label', { for: id }, label), input, hint ? h('small.hint', hint) : null);
}

export function switchInput(name, checked, label) {
  const input = h('input', { type: 'checkbox', name, checked: !!checked, role: 'switch' });
  return { input, el: h('label.switch', input, h('span.switch-track'), h('span', label)) };
}

export function debounce(fn, ms) {
  let timer;
  return (...args) => { clearTimeout(timer); timer = setTimeout(() => fn(...args), ms); };
}

// Traffic in the largest unit it reaches, with one decimal: 2,844 bytes is "2.8 KB". Every
// page shows bytes this way.
export function formatBytes(n) {
  n = Math.max(0, Math.round(Number(n) || 0));
  if (n < 1024) return `${n} B`;
  const units = ['KB', 'MB', 'GB', 'TB'];
  let v = n / 1024, i = 0;
  while (v >= 1024 && i < units.length - 1) { v /= 1024; i++; }
  // 1023.96 KB would round up to "1024.0 KB": the next unit names it better.
  if (v.toFixed(1) === '1024.0' && i < units.length - 1) { v /= 1024; i++; }
  return `${v.toFixed(1)} ${units[i]}`;
}

export function loading(el) {
  clear(el).append(h('div.loading', t('Loading…')));
}

export function emptyState(message) {
  return h('div.empty', message);
}

// Query parameter of the current address.
export function queryParam(name) {
  return new URLSearchParams(location.search).get(name) || '';
}
