// The usage log with its five filters (port, free text, category, address, protocol), a record's
// detail, download and clearing.
import { h, toast, showError, confirmBox, debounce, queryParam } from '../ui.js';
import { data, call, download } from '../api.js';
import { t } from '../i18n.js';
import { fetchPortList, portLabel } from '../portlist.js';
import { virtualList, recordCount } from '../vlist.js';
import { showRecord } from '../recorddetail.js';
import { openHarExport } from '../harexport.js';

export async function mount(root) {
  let disposed = false;
  let seq = 0;
  let portRows = [];
  const port = h('select', { name: 'port', 'aria-label': t('Port') }, h('option', { value: 'all' }, t('All proxy ports')));
  const filter = h('input', { name: 'filter', type: 'search', placeholder: t('Search URL or port'), 'aria-label': t('Search URL or port') });
  const cate = h('input', { name: 'cate', list: 'cate-list', placeholder: t('Category'), 'aria-label': t('Category (text in the URL)') });
  const cates = h('datalist#cate-list', ['all', 'http://', 'https://', '.js', '.css', '.png', '.jpg', 'api'].map(v => h('option', { value: v })));
  const address = h('input', { name: 'address', placeholder: t('Host'), 'aria-label': t('Host contains') });
  const protocol = h('select', { name: 'protocol', 'aria-label': t('Protocol') },
    h('option', { value: '' }, t('Any protocol')), ['socks5', 'http', 'https'].map(p => h('option', { value: p }, p)));
  const count = h('span.summary', { 'aria-live': 'polite' });
  const list = virtualList({ label: t('Usage records'), onOpen: showRecord });

  const fields = () => ({ port: port.value, filter: filter.value, cate: cate.value, address: address.value, protocol: protocol.value });

  async function load() {
    const mine = ++seq;
    count.textContent = t('Loading…');
    try {
      const started = performance.now();
      const d = await data('/api/log/list', fields());
      if (disposed || mine !== seq) return;
      const records = Array.isArray(d) ? d : [];
      list.setItems(records);
      list.scrollToTop();
      count.textContent = recordCount(records.length) +
        ` · ${Math.round(performance.now() - started)} ms`;
    } catch (e) {
      if (disposed || mine !== seq) return;
      count.textContent = '';
      showError(e, t('The log could not be read'));
    }
  }
  const reload = debounce(load, 300);
  for (const el of [filter, cate, address]) el.addEventListener('input', reload);
  for (const el of [port, protocol]) el.addEventListener('change', load);

  const refreshBtn = h('button', { type: 'button', onclick: load }, t('Refresh'));
  const downloadBtn = h('button', { type: 'button' }, t('Download'));
  downloadBtn.addEventListener('click', () => {
    download('/api/log/download', fields(), 'use_log.json')
      .then(name => toast(t('Saved {name}.', { name }), 'success'))
      .catch(e => showError(e, t('The log download failed')));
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
      h('div.toolbar-actions', refreshBtn, downloadBtn, harBtn, clearBtn)),
    h('div.subbar', count, h('span.muted', t('Click a record for its detail.'))),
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
  return () => { disposed = true; list.dispose(); };
}
