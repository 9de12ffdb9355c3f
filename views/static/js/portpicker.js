// The port chooser at the top of the port settings pages; the chosen port is kept in ?port=.
import { h, clear, showError, emptyState, queryParam } from './ui.js';
import { t } from './i18n.js';
import { fetchPortList, portLabel } from './portlist.js';

// Calls onPort(port, row) for the chosen port; returns the ports read, or null on failure.
export async function portPicker(root, ctx, onPort) {
  let list;
  try {
    list = (await fetchPortList('')).list;
  } catch (e) {
    showError(e, t('The port list could not be read'));
    root.append(emptyState(t('The port list could not be read.')));
    return null;
  }
  if (!list.length) {
    root.append(emptyState(t('No ports yet. Make one on the port list first.')),
      h('p', h('a.button', { href: '/Dashboard/ProxyServer' }, t('Go to the port list'))));
    return list;
  }
  let port = Number(queryParam('port'));
  if (!list.some(r => r.port === port)) port = list[0].port;
  const sel = h('select.port-select', { name: 'port', 'aria-label': t('Port') },
    list.map(r => h('option', { value: r.port, selected: r.port === port }, portLabel(r))));
  const body = h('div.settings-body');
  sel.addEventListener('change', () => {
    const p = Number(sel.value);
    history.replaceState(null, '', `${location.pathname}?port=${p}`);
    clear(body);
    onPort(p, list.find(r => r.port === p), body);
  });
  root.append(h('div.toolbar', h('label.picker', h('span', t('Port')), sel)), body);
  if (String(port) !== queryParam('port')) history.replaceState(null, '', `${location.pathname}?port=${port}`);
  onPort(port, list.find(r => r.port === port), body);
  return list;
}
