// Trusting the inspection certificate in the browsers' own store (on Linux the user's NSS
// database, which Chrome, Chromium and Edge read), and its undo. Never done without the user
// asking: the general settings offer it, and so does opening a port's browser in a mode that goes
// through the inspection port while the certificate is not trusted there.
import { h, toast, showError, confirmBox, clear } from '../ui.js';
import { call } from '../api.js';
import { t } from '../i18n.js';

async function trustAction(action) {
  const env = await call('/api/cert/browser_trust', action ? { action } : {});
  return env.data || {};
}

// The part of the certificate card that trusts or removes it, with the store it works on.
export function trustControls(onChange) {
  const state = h('p.trust-state', { 'aria-live': 'polite' });
  const trust = h('button', { type: 'button' }, t('Trust the inspection certificate in browsers'));
  const untrust = h('button.ghost', { type: 'button' }, t('Remove it from the browsers'));
  const show = d => {
    clear(state).append(d.trusted ? t('Trusted in {store}.', { store: d.store || '' })
      : t('Not trusted in {store}.', { store: d.store || '' }));
    if (d.error) state.append(' ', h('span.form-error', d.error));
    trust.disabled = !!d.trusted;
    untrust.disabled = !d.trusted;
  };
  const run = async action => {
    trust.disabled = untrust.disabled = true;
    try {
      const d = await trustAction(action);
      show(d);
      if (action) toast(d.trusted ? t('The browsers now trust the inspection certificate.')
        : t('The inspection certificate was removed from the browsers.'), 'success');
      if (action && onChange) onChange(d);
    } catch (e) {
      showError(e, t('The browsers\' certificate store could not be changed'));
      try { show(await trustAction('')); } catch (_) { /* the error is shown already */ }
    }
  };
  trust.addEventListener('click', async () => {
    if (await confirmBox(t('Trust the inspection certificate in browsers'),
      t('Chrome, Chromium and Edge will accept the certificates the inspection ports show, so that HTTPS pages load through them. Only do this on your own machine.'),
      t('Trust'), 'primary')) run('trust');
  });
  untrust.addEventListener('click', () => run('untrust'));
  run('');
  return h('div.browser-trust', state, h('div.form-actions', trust, untrust));
}

// After a port's browser was opened: when its mode goes through the inspection port and the
// browsers do not trust the certificate, offer to trust it and open the browser again.
export async function offerTrustAfterOpen(port, env) {
  const d = env && env.data;
  if (!d || d.ca_trusted !== false) return false;
  const yes = await confirmBox(t('HTTPS pages will fail in this browser'),
    t('Port {port}\'s browser goes through the inspection port, whose certificate is not trusted in {store}. Trust it now and open the browser again?',
      { port, store: d.trust_store || '' }), t('Trust and reopen'), 'primary');
  if (!yes) return false;
  try {
    const state = await trustAction('trust');
    if (!state.trusted) throw new Error(state.error || t('The certificate is still not trusted.'));
    await call('/api/close', { port, browse: 'chrome' });
    await call('/api/open', { port, browse: 'chrome' });
    toast(t('The browsers now trust the inspection certificate.'), 'success');
    return true;
  } catch (e) {
    showError(e, t('The browsers\' certificate store could not be changed'));
    return false;
  }
}
