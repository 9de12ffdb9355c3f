// One usage record in full: its fields, the exchange detail it carries and any captured detail.
import { h, dialog, formatBytes } from './ui.js';
import { t } from './i18n.js';
import { isDetailMap, renderDetail, prettyBody } from './detail.js';
import { exchangeSection } from './exchangeview.js';

const FIELDS = [
  ['use_time', 'Time'], ['port', 'Port'], ['code', 'Code'], ['status', 'Status'], ['use_protocol', 'Protocol'],
  ['host', 'Host'], ['url', 'URL'], ['time', 'Duration'], ['bandwidth', 'Traffic'], ['troubleshooting', 'Note'],
  ['peer_proxy', 'Upstream'], ['uuid', 'Record id'],
];

export function showRecord(rec) {
  const list = h('dl.kv.record-fields');
  for (const [k, label] of FIELDS) {
    let v = rec[k];
    // Traffic in the unit rule of every page, with the exact count beside it once it is rounded.
    if (k === 'bandwidth' && typeof rec.flows === 'number') {
      v = rec.flows < 1024 ? formatBytes(rec.flows) : `${formatBytes(rec.flows)} (${rec.flows.toLocaleString('en-US')} B)`;
    }
    if (v === undefined || v === null || v === '' || v === '-') continue;
    list.append(h('dt', t(label)), h('dd', String(v)));
  }
  const parts = [list];
  const result = rec.result;
  if (isDetailMap(result)) {
    parts.push(h('h3', t('Exchange')), renderDetail(result));
  } else if (result !== undefined && result !== null && result !== '') {
    parts.push(h('h3', t('Result')), h('pre.code', prettyBody(result)));
  }
  const detail = rec.detail;
  if (detail && typeof detail === 'object' && Object.keys(detail).length) {
    parts.push(h('h3', t('Captured detail')), h('pre.code', JSON.stringify(detail, null, 2)));
  }
  // An inspection port's exchange: its heads, bodies and timing, as the exchange store keeps them.
  if (rec.use_protocol === 'http' && rec.uuid && Number(rec.code) > 0) parts.push(exchangeSection(rec.uuid));
  dialog({
    title: t('Record of port {port}', { port: rec.port ?? '' }), wide: true,
    body: h('div.record', parts),
    buttons: [
      { label: t('Copy as JSON'), onClick: () => { navigator.clipboard && navigator.clipboard.writeText(JSON.stringify(rec, null, 2)).catch(() => {}); return false; } },
      { label: t('Close'), kind: 'primary' },
    ],
  });
}
