// Help: the manager's own guide in the interface language, the help centre when one is set up,
// and which version of the manager runs.
import { h } from '../ui.js';
import { t, getLang } from '../i18n.js';
import { HELP } from '../help_texts.js';

function filled(text, values) {
  return text.replace(/\{(\w+)\}/g, (m, k) => (k in values && values[k] !== '' ? String(values[k]) : m));
}

export async function mount(root, ctx) {
  const info = ctx.info || {};
  const guide = HELP[getLang()] || HELP.en;
  const values = {
    api: location.port || '80',
    monitor: info.monitor_port || 1122,
    data: info.data_folder || '~/Documents/VeldaManageProxy',
    key: info.key_file || '~/.config/vostek-proxy-manager/secret.key',
    ca: info.ca_certificate || '',
  };
  // A help centre that is set up comes first; the guide is always here, also offline.
  if (info.help_center_url) {
    root.append(h('section.card',
      h('h2', t('Help and feedback')),
      h('p', t('Questions, problems or ideas: the help centre has guides and a way to reach us.')),
      h('a.button.primary', { href: info.help_center_url, target: '_blank', rel: 'noopener noreferrer' }, t('Open the help centre'))));
  }
  root.append(
    h('section.card', { 'data-help': 'guide', lang: getLang() },
      h('h2', guide.title),
      guide.sections.map(([heading, text]) => h('div.help-section',
        h('h3', heading),
        h('p', filled(text, values))))),
    h('section.card',
      h('h2', t('About')),
      h('dl.kv',
        h('dt', t('Version')), h('dd', { 'data-field': 'version' }, info.version || t('unknown')),
        h('dt', t('Account service')), h('dd', info.account_service ? t('set up') : t('not set up (working locally)')),
        h('dt', t('Live monitor port')), h('dd', String(info.monitor_port || 1122)))));
}
