// How much of the use log and of the capture file the manager keeps, beside the files' present
// sizes: three limits for each (records, days, megabytes); an empty limit keeps everything. A
// stricter limit removes records at once, so the page asks before it saves one.
import { h, toast, showError, formatBytes, confirmBox } from '../ui.js';
import { data } from '../api.js';
import { t } from '../i18n.js';

const FILES = [
  { key: 'use_log', title: 'Use log', file: 'use.log' },
  { key: 'capture_log', title: 'Capture file', file: 'http_logs.log' },
];
const LIMITS = [
  { key: 'keep_records', label: 'Records to keep' },
  { key: 'keep_days', label: 'Days to keep' },
  { key: 'keep_mb', label: 'Megabytes to keep' },
];

// A stored 0 (or nothing) is no limit and shows as an empty field.
const limitText = v => (Number(v) > 0 ? String(v) : '');

export async function retentionCard() {
  const card = h('section.card', { 'data-section': 'retention' }, h('h2', t('Log retention')));
  const error = h('p.form-error', { role: 'alert' });
  let current;
  try {
    current = await data('/api/log/retention', {});
  } catch (e) {
    showError(e, t('The log retention could not be read'));
    card.append(h('p.form-error', e.message));
    return card;
  }

  const inputs = {};
  const sizes = {};
  let saved = current;  // the limits the manager holds now
  function fill(d) {
    saved = d;
    for (const f of FILES) {
      const part = (d && d[f.key]) || {};
      const bytes = Number(part.size_bytes) || 0;
      sizes[f.key].dataset.bytes = String(bytes);
      sizes[f.key].textContent = t('{file} holds {size} now.', { file: f.file, size: formatBytes(bytes) });
      for (const l of LIMITS) inputs[`${f.key}_${l.key}`].value = limitText(part[l.key]);
    }
  }

  const groups = FILES.map(f => {
    sizes[f.key] = h('p.retention-size', { 'data-size': f.key });
    const fields = LIMITS.map(l => {
      const name = `${f.key}_${l.key}`;
      // The visible label names the limit; the name read out also names the file.
      const input = h('input', { name, type: 'text', inputmode: 'numeric', autocomplete: 'off', placeholder: t('keep all'),
        'aria-label': `${t(f.title)}: ${t(l.label)}` });
      inputs[name] = input;
      const id = `retention-${name}`;
      input.id = id;
      return h('div.field', h('label', { for: id }, t(l.label)), input);
    });
    return h('div', { 'data-file': f.key }, h('h3', `${t(f.title)} (${f.file})`), sizes[f.key], h('div.retention-grid', fields));
  });
  fill(current);

  // The limits the fields make stricter than the saved ones and that can remove records now: a
  // new limit, or a lower one. A megabyte limit the file's present size stays under removes
  // nothing yet; how many records or days a log holds the page does not know, so those ask.
  function stricter(fields) {
    const out = [];
    for (const f of FILES) {
      const part = (saved && saved[f.key]) || {};
      for (const l of LIMITS) {
        const text = fields[`${f.key}_${l.key}`];
        if (!/^\d+$/.test(text) || Number(text) === 0) continue;
        const next = Number(text);
        const before = Number(part[l.key]) || 0;
        if (before && next >= before) continue;
        if (l.key === 'keep_mb' && next * 1048576 >= (Number(part.size_bytes) || 0)) continue;
        out.push(`${t(f.title)}: ${t(l.label)} ${next}`);
      }
    }
    return out;
  }

  const save = h('button.primary', { type: 'button' }, t('Save log retention'));
  save.addEventListener('click', async () => {
    error.textContent = '';
    const fields = Object.fromEntries(Object.entries(inputs).map(([k, el]) => [k, el.value.trim()]));
    const lowered = stricter(fields);
    if (lowered.length && !(await confirmBox(t('Remove old records?'),
      t('The manager removes at once the oldest records beyond the new limits: {limits}. This cannot be undone.',
        { limits: lowered.join('; ') }), t('Save and remove')))) return;
    save.disabled = true;
    try {
      fill(await data('/api/setting/log_retention', fields));
      toast(t('The log retention is saved.'), 'success');
    } catch (e) {
      error.textContent = e.message;
      showError(e, t('The log retention could not be saved'));
    } finally {
      save.disabled = false;
    }
  });

  card.append(
    h('p.muted', t('The manager removes the oldest records of a log once it holds more than a limit allows. An empty field sets no limit: everything is kept.')),
    h('div.two-col', groups), error, h('div.form-actions', save));
  return card;
}
