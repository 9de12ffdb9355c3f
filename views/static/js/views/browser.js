// A port's browser settings, for Chrome or Edge: program path, cache folder, private window,
// closing other windows first, user agent, language and the proxy mode the browser is given.
import { h, toast, showError, field, loading, clear } from '../ui.js';
import { data, call } from '../api.js';
import { t } from '../i18n.js';
import { portPicker } from '../portpicker.js';

async function lookup(path) {
  try {
    const d = await data(path, {});
    return Array.isArray(d) ? d : [];
  } catch (e) {
    showError(e, t('The list {path} could not be read', { path }));
    return [];
  }
}

// A select of known values with a free-text box for anything else.
function choice(name, list, value, customLabel) {
  const known = list.some(x => x.code === value);
  const sel = h('select', { name },
    h('option', { value: '' }, t('(not set)')),
    list.map(x => h('option', { value: x.code, selected: x.code === value }, x.name || x.code)),
    h('option', { value: '__custom', selected: !!value && !known }, customLabel));
  const custom = h('input', { name: `${name}_custom`, value: known ? '' : value || '', 'aria-label': customLabel });
  const sync = () => { custom.hidden = sel.value !== '__custom'; };
  sel.addEventListener('change', sync);
  sync();
  return { el: h('div.choice', sel, custom), value: () => (sel.value === '__custom' ? custom.value.trim() : sel.value) };
}

export async function mount(root) {
  const listsP = Promise.all([lookup('/api/user_agent'), lookup('/api/get_language')]);
  await portPicker(root, null, async (port, row, body) => {
    let browser = 'chrome';
    const show = async () => {
      loading(body);
      let s;
      let agents;
      let languages;
      try {
        [s, [agents, languages]] = await Promise.all([data('/api/info/chrome', { port, browser }), listsP]);
      } catch (e) {
        clear(body);
        showError(e, t('The browser settings of port {port} could not be read', { port }));
        return;
      }
      clear(body);
      const tabs = h('div.tabs', { role: 'tablist' }, ['chrome', 'edge'].map(b => {
        const tab = h('button.tab' + (b === browser ? '.active' : ''), { type: 'button', role: 'tab', 'aria-selected': String(b === browser) }, b === 'chrome' ? 'Chrome' : 'Edge');
        tab.addEventListener('click', () => { if (b !== browser) { browser = b; show(); } });
        return tab;
      }));
      const address = h('input', { name: 'browser_address', value: s.browser_address || '', placeholder: browser === 'chrome' ? t('found automatically when empty') : '' });
      const cache = h('input', { name: 'browser_cache_address', value: s.browser_cache_address || '' });
      const incognito = h('input', { type: 'checkbox', name: 'incognito', checked: Number(s.incognito) === 1 });
      const closeOther = h('input', { type: 'checkbox', name: 'close_other', checked: Number(s.close_other) === 1 });
      const ua = choice('header', agents, s.header || '', t('Other user agent…'));
      const lang = choice('language', languages, s.language || '', t('Other language…'));
      const modes = ['SOCKS5', 'HTTP', 'HTTPS'];
      const mode = h('select', { name: 'mode' },
        modes.map(m => h('option', { value: m, selected: m === (s.mode || 'SOCKS5') }, m)),
        s.mode && !modes.includes(s.mode) ? h('option', { value: s.mode, selected: true }, s.mode) : null);
      const save = h('button.primary', { type: 'button' }, t('Save'));
      save.addEventListener('click', async () => {
        save.disabled = true;
        try {
          // The manager decodes the two paths once more after reading the form.
          await call('/api/setting/chrome', {
            port, browser,
            browser_address: encodeURIComponent(address.value.trim()),
            browser_cache_address: encodeURIComponent(cache.value.trim()),
            incognito: incognito.checked ? 1 : 0, close_other: closeOther.checked ? 1 : 0,
            header: ua.value(), language: lang.value(), mode: mode.value,
          });
          toast(t('The browser settings of port {port} are saved.', { port }), 'success');
        } catch (e) {
          showError(e, t('The browser settings of port {port} could not be saved', { port }));
        } finally {
          save.disabled = false;
        }
      });
      body.append(tabs,
        h('section.card.form-grid',
          field(t('Program path'), address),
          field(t('Cache folder'), cache),
          field(t('User agent'), ua.el),
          field(t('Language'), lang.el),
          field(t('Proxy mode'), mode, t('SOCKS5 uses the port itself; other modes go through the port\'s inspection port.')),
          h('label.check', incognito, ' ', t('Open a private window')),
          h('label.check', closeOther, ' ', t('Close the browser\'s other windows first'))),
        h('div.form-actions', save));
    };
    show();
  });
}
