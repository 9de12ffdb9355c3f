// The exit address of ports, as the IP-information page sees a request through each: asked of the
// manager a few ports per call, one call after another, so the rows fill in as the answers come
// and no more than eight ports are asked at once.
import { h, toast, showError } from './ui.js';
import { call } from './api.js';
import { t, tn } from './i18n.js';

const PER_CALL = 8;

// port -> { state: 'checking' | 'done', ip, country, city, error }
const results = new Map();

// What the port's row shows of its last check, or null before any.
export function exitBadge(port) {
  const r = results.get(port);
  if (!r) return null;
  if (r.state === 'checking') return h('span.exit-address.muted', { 'data-exit': 'checking' }, t('Checking exit address…'));
  if (r.error) {
    return h('span.exit-address.bad', { 'data-exit': 'error', title: r.error },
      t('No exit address: {error}', { error: r.error }));
  }
  const place = [r.country, r.city].filter(Boolean).join(', ');
  return h('span.exit-address', { 'data-exit': 'ok', title: t('Exit address') },
    h('strong.exit-ip', r.ip), place ? h('span.exit-place.muted', ` · ${place}`) : null);
}

// Checks the ports; update(port) is called whenever a port's badge changes. Resolves when every
// port has its answer.
export async function checkExitAddresses(ports, update) {
  const list = [...new Set(ports.map(Number))];
  for (const port of list) { results.set(port, { state: 'checking' }); update(port); }
  let answered = 0;
  for (let i = 0; i < list.length; i += PER_CALL) {
    const part = list.slice(i, i + PER_CALL);
    try {
      const env = await call('/api/exit_address', { ports: part.join(',') });
      for (const item of Array.isArray(env.data) ? env.data : []) {
        results.set(Number(item.port), { state: 'done', ip: item.ip, country: item.country, city: item.city, error: item.error });
        if (!item.error) answered++;
        update(Number(item.port));
      }
    } catch (e) {
      // The whole action failed (no IP-information address set, for one): each port says why,
      // and the message stays on screen.
      for (const port of list.slice(i)) { results.set(port, { state: 'done', error: e.message }); update(port); }
      showError(e, t('The exit address check failed'));
      return;
    }
  }
  toast(tn(list.length, 'Exit address: {ok} of 1 port answered.', 'Exit address: {ok} of {n} ports answered.', { ok: answered }),
    answered === list.length ? 'success' : 'info');
}
