// The line of the port test dialog that says what is tested: the address typed, or the manager's
// default test address, through the port's upstream SOCKS5 server with its user name.
import { appInfo } from '../api.js';
import { t } from '../i18n.js';

export function testedAddress(el, urlInput, row) {
  let fallback = '';
  const show = () => {
    const address = urlInput.value.trim() || fallback;
    el.textContent = address
      ? t('Tests {url} through the upstream SOCKS5 server {server} as {user}.', { url: address, server: row.server || '?', user: row.username || '?' })
      : t('No test address: type one (the manager has no default test address).');
    el.dataset.testedUrl = address;
  };
  urlInput.addEventListener('input', show);
  show();
  appInfo().then(info => {
    fallback = info.test_url || '';
    if (fallback) urlInput.placeholder = fallback;
    show();
  }).catch(() => {});
}
