// A port's rule: requests whose URL matches a pattern are refused. A port holds one rule; turning
// it off keeps the pattern but gives the rule no URL trigger, so the engine ignores it.
import { h, toast, showError, field, switchInput, loading, clear } from '../ui.js';
import { data, call } from '../api.js';
import { t } from '../i18n.js';
import { portPicker } from '../portpicker.js';

const ACTION = 'bandwidth';

export async function mount(root) {
  await portPicker(root, null, async (port, row, body) => {
    loading(body);
    let r;
    try {
      r = await data('/api/info/rules', { port });
    } catch (e) {
      clear(body);
      showError(e, t('The rule of port {port} could not be read', { port }));
      return;
    }
    clear(body);
    const rule = (r && r[ACTION]) || {};
    const others = Object.keys(r || {}).filter(k => k !== ACTION && k !== 'test_url');
    const enabled = String(rule.action_type || '').toLowerCase() === 'url';
    const on = switchInput('enabled', enabled, t('Refuse requests whose URL matches the pattern'));
    const pattern = h('textarea.code', { name: 'value', rows: 3, spellcheck: 'false', placeholder: '(^|\\.)ads\\.example\\.com|/tracking/' }, rule.value || '');
    const state = h('p.rule-state', { 'aria-live': 'polite' });
    const sample = h('input', { name: 'sample', placeholder: r.test_url || 'http://example.com/path' });
    const sampleOut = h('span.check-result');

    const showState = (saved) => {
      const v = saved ? saved.value : rule.value;
      const valid = saved ? !!saved.regular : !!rule.regular;
      if (!v) state.textContent = t('No pattern set.');
      else if (!valid) state.textContent = t('The manager does not read this as a regular expression; it looks for the text as it stands.');
      else state.textContent = t('The pattern is a valid regular expression.');
      state.className = 'rule-state ' + (v && !valid ? 'warn' : 'ok');
    };
    showState();

    // A rough try in the browser's own regular expressions; the manager's syntax is close to it.
    const trySample = () => {
      const p = pattern.value;
      if (!p || !sample.value) { sampleOut.textContent = ''; return; }
      let hit;
      try { hit = new RegExp(p).test(sample.value); } catch { hit = sample.value.includes(p); }
      sampleOut.textContent = hit ? t('This URL would be refused.') : t('This URL would pass.');
      sampleOut.className = 'check-result ' + (hit ? 'bad' : 'ok');
    };
    pattern.addEventListener('input', trySample);
    sample.addEventListener('input', trySample);

    const save = h('button.primary', { type: 'button' }, t('Save'));
    save.addEventListener('click', async () => {
      if (on.input.checked && !pattern.value) {
        showError(t('An empty pattern matches every URL: enter a pattern or turn the rule off.'));
        return;
      }
      save.disabled = true;
      try {
        await call('/api/setting/rules', {
          port, action: ACTION, action_type: on.input.checked ? 'url' : '', trigger_type: 'regular', value: pattern.value,
        });
        const fresh = await data('/api/info/rules', { port });
        showState(fresh[ACTION] || {});
        toast(t('The rule of port {port} is saved.', { port }), 'success');
      } catch (e) {
        showError(e, t('The rule of port {port} could not be saved', { port }));
      } finally {
        save.disabled = false;
      }
    });

    body.append(
      h('section.card',
        h('h2', t('URL rule')),
        h('p.muted', t('A request of this port whose URL matches the pattern is refused. The pattern is searched anywhere in the URL.')),
        on.el,
        field(t('Pattern (regular expression)'), pattern),
        state,
        others.length ? h('p.muted', t('Other rules stored for this port are replaced when you save: {names}', { names: others.join(', ') })) : null,
        field(t('Try a URL'), sample, null), sampleOut),
      h('div.form-actions', save));
  });
}
