// The configuration document as the manager holds it, readable, with its download.
import { h, toast, showError, loading, clear } from '../ui.js';
import { data, download } from '../api.js';
import { t } from '../i18n.js';

const SECRET_KEYS = new Set(['password', 'session']);

// JSON as an indented tree of text nodes with classes for keys and value kinds. Passwords and
// session tokens are masked unless the user asks to see them.
function jsonNode(v, indent, reveal, key) {
  if (!reveal && SECRET_KEYS.has(key) && typeof v === 'string' && v) return h('span.j-secret', '"••••••"');
  const pad = '  '.repeat(indent);
  if (v === null) return h('span.j-null', 'null');
  if (Array.isArray(v)) {
    if (!v.length) return h('span', '[]');
    const out = h('span', '[\n');
    v.forEach((x, i) => out.append(pad + '  ', jsonNode(x, indent + 1, reveal), i < v.length - 1 ? ',\n' : '\n'));
    out.append(pad + ']');
    return out;
  }
  if (typeof v === 'object') {
    const keys = Object.keys(v);
    if (!keys.length) return h('span', '{}');
    const out = h('span', '{\n');
    keys.forEach((k, i) => out.append(pad + '  ', h('span.j-key', JSON.stringify(k)), ': ', jsonNode(v[k], indent + 1, reveal, k), i < keys.length - 1 ? ',\n' : '\n'));
    out.append(pad + '}');
    return out;
  }
  if (typeof v === 'string') return h('span.j-str', JSON.stringify(v));
  if (typeof v === 'number') return h('span.j-num', String(v));
  return h('span.j-bool', String(v));
}

export async function mount(root) {
  const body = h('div');
  const refresh = h('button', { type: 'button' }, t('Refresh'));
  const reveal = h('input', { type: 'checkbox', name: 'reveal' });
  let doc = null;
  const dl = h('button.primary', { type: 'button', title: t('A backup with the passwords in clear text') }, t('Download proxy_data.json'));
  dl.addEventListener('click', () => download('/api/config/download', {}, 'proxy_data.json', 'GET')
    .then(name => toast(t('Saved {name}.', { name }), 'success'))
    .catch(e => showError(e, t('The configuration download failed'))));
  root.append(h('div.toolbar',
    h('span.muted', t('The configuration as the manager holds it now, as the data file gets it at the next save.')),
    h('div.toolbar-actions', h('label.check', reveal, ' ', t('Show passwords')), refresh, dl)),
  h('p.warn', { 'data-note': 'download-clear' },
    t('The download is a backup: it holds the upstream passwords and the session in clear text. Keep it private.')),
  body);
  reveal.addEventListener('change', () => { if (doc) show(); });

  async function load() {
    loading(body);
    try {
      doc = await data('/api/config', {});
      show();
    } catch (e) {
      clear(body);
      showError(e, t('The configuration could not be read'));
    }
  }
  function show() {
    const ports = Array.isArray(doc && doc.proxy_lists) ? doc.proxy_lists.length : 0;
    const def = (doc && doc.default) || {};
    clear(body).append(
      h('div.stat-cards',
        h('div.stat', h('span.stat-value', def.version || '—'), h('span.stat-label', t('Data version'))),
        h('div.stat', h('span.stat-value', def.account_id || t('none')), h('span.stat-label', t('Account'))),
        h('div.stat', h('span.stat-value', String(ports)), h('span.stat-label', t('Ports')))),
      h('pre.code.json-doc', { 'aria-label': t('Configuration document') }, jsonNode(doc, 0, reveal.checked)));
  }
  refresh.addEventListener('click', load);
  await load();
}
