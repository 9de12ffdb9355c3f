// A list of addresses or host names edited entry by entry. The manager compares entries byte for
// byte, so entries are trimmed here and empty ones dropped; pasting "a, b c" adds three entries.
import { h } from './ui.js';
import { t } from './i18n.js';

export function listEditor({ values = [], placeholder = '', label = '', name = '' }) {
  const items = h('ul.list-items', { 'aria-label': label });
  const input = h('input', { placeholder, 'aria-label': t('Add to {list}', { list: label }), name: name ? `${name}-new` : null });
  const add = h('button.small', { type: 'button' }, t('Add'));
  const count = h('span.muted.list-count');
  const el = h('div.list-editor', { 'data-list': name }, items, h('div.list-add', input, add), count);

  function updateCount() {
    const n = items.children.length;
    count.textContent = n === 0 ? t('Empty') : n === 1 ? t('1 entry') : t('{n} entries', { n });
  }
  function addValue(v) {
    v = v.trim();
    if (!v || get().includes(v)) return;
    const li = h('li', h('span.list-value', v),
      h('button.icon', { type: 'button', 'aria-label': t('Remove {value}', { value: v }), onclick: () => { li.remove(); updateCount(); } }, '×'));
    items.append(li);
    updateCount();
  }
  function addFromInput() {
    for (const piece of input.value.split(/[\s,;]+/)) addValue(piece);
    input.value = '';
    input.focus();
  }
  function get() {
    return [...items.querySelectorAll('.list-value')].map(s => s.textContent);
  }
  add.addEventListener('click', addFromInput);
  input.addEventListener('keydown', e => { if (e.key === 'Enter') { e.preventDefault(); addFromInput(); } });
  for (const v of values) if (typeof v === 'string') addValue(v);
  updateCount();
  // Entries still typed in the box count as well, so "type and save" does not lose them.
  return {
    el,
    values() {
      if (input.value.trim()) addFromInput();
      return get();
    },
  };
}
