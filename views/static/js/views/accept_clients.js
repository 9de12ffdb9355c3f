// Who may use the ports: this computer only, or the local network with the client lists deciding.
// A card on the General settings page to choose, and a note on the ports page that says which
// choice is on.
import { h, toast, showError } from '../ui.js';
import { data, call } from '../api.js';
import { t } from '../i18n.js';

const CHOICES = [
  ['this_computer', 'This computer only'],
  ['local_network', 'My local network (the lists apply)'],
];

function scopeText(scope) {
  return scope === 'local_network' ? t('My local network (the lists apply)') : t('This computer only');
}

export async function acceptClientsCard() {
  const card = h('section.card', { 'data-section': 'accept-clients' }, h('h2', t('Accept clients from')));
  let g;
  try {
    g = await data('/api/info/general', {});
  } catch (e) {
    showError(e, t('Who may use the ports could not be read'));
    card.append(h('p.form-error', e.message));
    return card;
  }
  const note = h('p.muted');
  const sayWhy = chosen => {
    note.textContent = chosen
      ? t('Applies to every proxy and inspection port at once, for the next connection.')
      : t('Not chosen yet: this computer only while no client list is set, the local network once one is.');
  };
  const radios = CHOICES.map(([value, label]) => h('label.radio',
    h('input', { type: 'radio', name: 'accept_clients', value, checked: g.accept_clients === value }), ' ', t(label)));
  for (const label of radios) {
    const input = label.querySelector('input');
    input.addEventListener('change', async () => {
      if (!input.checked) return;
      for (const r of radios) r.querySelector('input').disabled = true;
      try {
        const env = await call('/api/setting/accept_clients', { accept_clients: input.value });
        const now = (env.data && env.data.accept_clients) || input.value;
        toast(t('The ports now accept clients from: {choice}.', { choice: scopeText(now) }), 'success');
        sayWhy(true);
      } catch (e) {
        for (const r of radios) r.querySelector('input').checked = r.querySelector('input').value === g.accept_clients;
        showError(e, t('Who may use the ports could not be changed'));
      } finally {
        for (const r of radios) r.querySelector('input').disabled = false;
      }
    });
  }
  sayWhy(g.accept_clients_chosen);
  card.append(
    h('p', t('Other machines on your network can spend your upstream traffic through the ports. Let them only when you mean to.')),
    h('div.radios', { role: 'radiogroup', 'aria-label': t('Accept clients from') }, radios),
    note);
  return card;
}

// "Clients: …" for the ports page, a link to where it is changed; filled in when the answer comes.
export function acceptClientsNote() {
  const link = h('a.accept-clients-note', { href: '/Dashboard/General', 'data-accept-clients': '' });
  data('/api/info/general', {})
    .then(g => {
      link.dataset.acceptClients = g.accept_clients || '';
      link.textContent = t('Clients accepted from: {choice}', { choice: scopeText(g.accept_clients) });
      if (g.accept_clients === 'local_network') link.classList.add('warn');
    })
    .catch(() => link.remove());
  return link;
}
