// The HAR export of the log page: the inspection ports' captured exchanges of one port (or all)
// in a time range, as a file that browsers' developer tools and HAR viewers open.
import { h, dialog, field, toast, showError } from './ui.js';
import { download } from './api.js';
import { t } from './i18n.js';
import { portLabel } from './portlist.js';

// A datetime-local value in the page's time zone as ms since 1970; empty stays empty.
function msOf(input) {
  if (!input.value) return '';
  const ms = new Date(input.value).getTime();
  return Number.isFinite(ms) ? String(ms) : '';
}

// ports: the port list rows; chosen: the log page's port filter ("all" or a port number).
export function openHarExport(ports, chosen) {
  const port = h('select', { name: 'har-port' }, h('option', { value: 'all' }, t('All proxy ports')),
    ports.map(r => h('option', { value: r.port }, portLabel(r))));
  if (chosen && ports.some(r => String(r.port) === String(chosen))) port.value = String(chosen);
  const from = h('input', { name: 'har-from', type: 'datetime-local', step: 1 });
  const to = h('input', { name: 'har-to', type: 'datetime-local', step: 1 });
  const err = h('p.form-error', { role: 'alert' });
  dialog({
    title: t('Export HAR'),
    body: h('div',
      h('p.muted', t('The inspection ports\' captured exchanges (headers, bodies up to the capture limit, timing) as an HTTP archive that browsers\' developer tools and HAR viewers open.')),
      field(t('Port'), port),
      field(t('Exchanges from'), from, t('Empty: from the first exchange kept.')),
      field(t('Exchanges up to'), to, t('Empty: up to now.')),
      err),
    buttons: [
      { label: t('Cancel') },
      {
        label: t('Download'), kind: 'primary', onClick: async () => {
          err.textContent = '';
          const fields = { port: port.value, from: msOf(from), to: msOf(to) };
          // The end is a whole minute or second: the exchanges within it are in.
          if (fields.to) fields.to = String(Number(fields.to) + (to.value.length <= 16 ? 59999 : 999));
          if (fields.from && fields.to && Number(fields.from) > Number(fields.to)) {
            err.textContent = t('The start of the range is after its end.');
            return false;
          }
          try {
            const name = await download('/api/har/download', fields, 'inspected_exchanges.har');
            toast(t('Saved {name}.', { name }), 'success');
            return true;
          } catch (e) {
            showError(e, t('The HAR export failed'));
            return false;
          }
        },
      },
    ],
  });
}
