// A port's name and access lists: client IP addresses and destination domains, each with a
// switch, a mode (allow only the white list, or refuse the black list) and the two lists.
import { h, toast, showError, field, switchInput, loading, clear } from '../ui.js';
import { data, call } from '../api.js';
import { t } from '../i18n.js';
import { portPicker } from '../portpicker.js';
import { listEditor } from '../listedit.js';

function section(kind, s) {
  const isIp = kind === 'ip';
  const enable = switchInput(`${kind}_enable`, s[`${kind}_enable`], isIp ? t('Check client addresses') : t('Check destination domains'));
  const mode = Number(s[`${kind}_mode`]) === 2 ? 2 : 1;
  const radios = [1, 2].map(m => h('label.radio',
    h('input', { type: 'radio', name: `${kind}_mode`, value: m, checked: m === mode }),
    ' ', m === 1 ? t('Allow only the white list') : t('Refuse the black list')));
  const white = listEditor({
    values: s[`${kind}_white`] || [], name: `${kind}_white`, label: t('White list'),
    placeholder: isIp ? '203.0.113.7' : 'example.com',
  });
  const black = listEditor({
    values: s[`${kind}_black`] || [], name: `${kind}_black`, label: t('Black list'),
    placeholder: isIp ? '198.51.100.9' : 'ads.example.com',
  });
  const el = h('section.card', { 'data-section': kind },
    h('h2', isIp ? t('Client addresses') : t('Destination domains')),
    h('p.muted', isIp
      ? t('Addresses are compared exactly: no ranges or masks.')
      : t('Host names are compared exactly: example.com does not cover www.example.com.')),
    enable.el,
    h('div.radios', { role: 'radiogroup', 'aria-label': t('Mode') }, radios),
    h('div.two-col',
      h('div', h('h3', t('White list')), white.el),
      h('div', h('h3', t('Black list')), black.el)));
  const syncMode = () => el.classList.toggle('disabled', !enable.input.checked);
  enable.input.addEventListener('change', syncMode);
  syncMode();
  return {
    el,
    fields() {
      const chosen = el.querySelector(`input[name="${kind}_mode"]:checked`);
      const prefix = isIp ? 'ip' : 'domains';
      return {
        [`${kind}_enable`]: enable.input.checked ? 'true' : 'false',
        [`${kind}_mode`]: chosen ? chosen.value : '1',
        [`${prefix}_whites`]: white.values().join(','),
        [`${prefix}_blacks`]: black.values().join(','),
      };
    },
  };
}

export async function mount(root) {
  await portPicker(root, null, async (port, row, body) => {
    loading(body);
    let s;
    try {
      s = await data('/api/info/setting', { port });
    } catch (e) {
      clear(body);
      showError(e, t('The settings of port {port} could not be read', { port }));
      return;
    }
    clear(body);
    const name = h('input', { name: 'name', value: s.name || '', autocomplete: 'off' });
    const ip = section('ip', s);
    const domain = section('domain', s);
    const save = h('button.primary', { type: 'button' }, t('Save'));
    save.addEventListener('click', async () => {
      save.disabled = true;
      try {
        await call('/api/setting/setting', { port, name: name.value, ...ip.fields(), ...domain.fields() });
        toast(t('The settings of port {port} are saved.', { port }), 'success');
      } catch (e) {
        showError(e, t('The settings of port {port} could not be saved', { port }));
      } finally {
        save.disabled = false;
      }
    });
    body.append(
      h('section.card', h('h2', t('Name')), field(t('Port name'), name, s.host ? t('Made on {host}', { host: s.host }) : null)),
      ip.el, domain.el,
      h('div.form-actions.sticky-actions', save));
  });
}
