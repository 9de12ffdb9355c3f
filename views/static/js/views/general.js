// Settings for every port: which clients the ports accept, the two global whitelists, the columns of the port table, how much of
// the logs is kept, and the check whether the inspection certificate is trusted, with how to
// install it.
import { h, toast, showError, loading, clear } from '../ui.js';
import { data, call, download } from '../api.js';
import { t, getLang } from '../i18n.js';
import { listEditor } from '../listedit.js';
import { trustControls } from './browser_trust.js';
import { retentionCard } from './log_retention.js';
import { autostartCard } from './autostart.js';
import { acceptClientsCard } from './accept_clients.js';

async function whitelistsCard() {
  const card = h('section.card', { 'data-section': 'whitelists' }, h('h2', t('Global whitelists')));
  let g;
  try {
    g = await data('/api/info/general', {});
  } catch (e) {
    showError(e, t('The global whitelists could not be read'));
    card.append(h('p.form-error', e.message));
    return card;
  }
  const clean = v => (Array.isArray(v) ? v.filter(x => typeof x === 'string' && x.trim()) : []);
  const local = listEditor({ values: clean(g.whitelists), name: 'whitelists', label: t('Local addresses'), placeholder: '192.168.1.20' });
  const clients = listEditor({ values: clean(g.proxy_whitelists), name: 'proxy_whitelists', label: t('Client addresses'), placeholder: '192.168.1.50' });
  const save = h('button.primary', { type: 'button' }, t('Save whitelists'));
  save.addEventListener('click', async () => {
    save.disabled = true;
    try {
      await call('/api/setting/general', { whitelists: local.values().join(','), proxy_whitelists: clients.values().join(',') });
      toast(t('The whitelists are saved.'), 'success');
    } catch (e) {
      showError(e, t('The whitelists could not be saved'));
    } finally {
      save.disabled = false;
    }
  });
  card.append(
    h('div.two-col',
      h('div', h('h3', t('Local addresses')),
        h('p.muted', t('When set, ports answer only on these local addresses (127.0.0.1 and this machine\'s address always work).')), local.el),
      h('div', h('h3', t('Client addresses')),
        h('p.muted', t('When set, only these clients may use any port (127.0.0.1 and this machine always may).')), clients.el)),
    h('div.form-actions', save));
  return card;
}

async function columnsCard() {
  const card = h('section.card', { 'data-section': 'columns' }, h('h2', t('Columns of the port table')));
  let c;
  try {
    c = await data('/api/info/columns', { lang: getLang() });
  } catch (e) {
    showError(e, t('The columns could not be read'));
    card.append(h('p.form-error', e.message));
    return card;
  }
  const chosen = new Set((c.columns_id || []).map(Number));
  const list = Array.isArray(c.columns_list) ? c.columns_list : [];
  const boxes = list.map(col => h('label.check.column-choice',
    h('input', { type: 'checkbox', name: 'columns_id', value: col.id, checked: chosen.has(Number(col.id)) }),
    ' ', col.name || col.code, h('small.muted', ` ${col.code}`)));
  const save = h('button.primary', { type: 'button' }, t('Save columns'));
  save.addEventListener('click', async () => {
    const ids = boxes.map(b => b.querySelector('input')).filter(i => i.checked).map(i => i.value);
    if (!ids.length) { showError(t('Choose at least one column.')); return; }
    save.disabled = true;
    try {
      await call('/api/setting/columns', { columns_id: ids.join(',') });
      toast(t('The columns are saved.'), 'success');
    } catch (e) {
      showError(e, t('The columns could not be saved'));
    } finally {
      save.disabled = false;
    }
  });
  card.append(list.length ? h('div.column-grid', boxes) : h('p.muted', t('The manager knows no columns (config/columns.json).')),
    h('div.form-actions', save));
  return card;
}

function certCard(info) {
  const out = h('div.cert-result', { 'aria-live': 'polite' });
  const check = h('button', { type: 'button' }, t('Check the certificate'));
  const run = async () => {
    check.disabled = true;
    loading(out);
    try {
      const env = await call('/api/check_cert', {});
      clear(out);
      if (env.data === true) out.append(h('p.ok', '✓ ', t('The inspection certificate is trusted by this machine.')));
      else out.append(h('p.warn', '✗ ', t('The inspection certificate is not trusted yet ({msg}).', { msg: env.msg })));
      out.append(h('small.muted', t('Checked in the browsers\' own store, shown below, unless the setting inspect_trust_store names another.')));
    } catch (e) {
      clear(out).append(h('p.form-error', e.message));
      showError(e, t('The certificate check failed'));
    } finally {
      check.disabled = false;
    }
  };
  check.addEventListener('click', run);
  const get = h('button', { type: 'button' }, t('Download the certificate'));
  get.addEventListener('click', () => download('/api/cert/download', {}, 'vostek-inspection-ca.pem', 'GET')
    .then(name => toast(t('Saved {name}.', { name }), 'success'))
    .catch(e => showError(e, t('The certificate could not be downloaded'))));
  const where = info && info.ca_cert_path
    ? h('p', t('The certificate file is {path}.', { path: '' }), h('code', info.ca_cert_path))
    : h('p.muted', t('The certificate file lies in the manager\'s data folder.'));
  const card = h('section.card', { 'data-section': 'certificate' },
    h('h2', t('Inspection certificate')),
    h('p.muted', t('Browsers started in HTTP or HTTPS mode go through the port\'s inspection port, which shows its own certificates. Install the manager\'s root certificate as trusted so that browsers accept them.')),
    where,
    h('details.howto',
      h('summary', t('How to install the certificate')),
      h('ol',
        h('li', h('strong', 'Windows: '), t('open the certificate file, choose “Install Certificate”, “Local Machine”, and place it in “Trusted Root Certification Authorities”.')),
        h('li', h('strong', 'Linux: '), t('Chrome, Chromium and Edge read your own certificate database (~/.pki/nssdb): use “Trust the inspection certificate in browsers” below (it needs certutil, package libnss3-tools). Other programs read the system store: copy the file to /usr/local/share/ca-certificates/ with the ending .crt and run update-ca-certificates.')),
        h('li', h('strong', 'macOS: '), t('open the file in Keychain Access, add it to the System keychain and set it to “Always Trust”.')))),
    h('div.form-actions', get, check), out, trustControls(() => run()));
  run();
  return card;
}

export async function mount(root, ctx) {
  loading(root);
  const cards = await Promise.all([acceptClientsCard(), whitelistsCard(), columnsCard(), retentionCard(), autostartCard()]);
  clear(root).append(...cards, certCard(ctx.info));
}
