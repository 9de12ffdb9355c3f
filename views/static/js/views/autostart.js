// Starting the manager at login: a switch that writes or removes the user's autostart entry.
import { h, toast, showError, switchInput } from '../ui.js';
import { data, call } from '../api.js';
import { t } from '../i18n.js';

export async function autostartCard() {
  const card = h('section.card', { 'data-section': 'autostart' }, h('h2', t('Start at login')));
  let state;
  try {
    state = await data('/api/info/autostart', {});
  } catch (e) {
    showError(e, t('Starting at login could not be read'));
    card.append(h('p.form-error', e.message));
    return card;
  }
  const sw = switchInput('autostart', state.enabled, t('Start Vostek Proxy Manager when I log in'));
  const where = h('p.muted', t('Your desktop starts the manager, and with it your ports, each time you log in. The entry is {path}.',
    { path: state.file || '' }));
  sw.input.addEventListener('change', async () => {
    const wanted = sw.input.checked;
    sw.input.disabled = true;
    try {
      const env = await call('/api/setting/autostart', { enabled: wanted ? '1' : '0' });
      sw.input.checked = !!(env.data && env.data.enabled);
      toast(sw.input.checked ? t('The manager now starts when you log in.') : t('The manager no longer starts when you log in.'), 'success');
    } catch (e) {
      sw.input.checked = !wanted;
      showError(e, t('Starting at login could not be changed'));
    } finally {
      sw.input.disabled = false;
    }
  });
  card.append(sw.el, where);
  return card;
}
