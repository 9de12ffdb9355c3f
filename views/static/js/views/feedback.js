// Help: where to get help, and which version of the manager runs.
import { h } from '../ui.js';
import { t } from '../i18n.js';

export async function mount(root, ctx) {
  const info = ctx.info || {};
  const help = info.help_center_url
    ? h('a.button.primary', { href: info.help_center_url, target: '_blank', rel: 'noopener noreferrer' }, t('Open the help centre'))
    : h('p.muted', t('No help centre address is set up for this manager.'));
  root.append(
    h('section.card',
      h('h2', t('Help and feedback')),
      h('p', t('Questions, problems or ideas: the help centre has guides and a way to reach us.')),
      help),
    h('section.card',
      h('h2', t('About')),
      h('dl.kv',
        h('dt', t('Version')), h('dd', { 'data-field': 'version' }, info.version || t('unknown')),
        h('dt', t('Account service')), h('dd', info.account_service ? t('set up') : t('not set up (working locally)')),
        h('dt', t('Live monitor port')), h('dd', String(info.monitor_port || 1122)))));
}
