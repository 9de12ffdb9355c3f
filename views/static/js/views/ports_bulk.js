// Work on many ports at once, from the port list: import a pasted list or a file, make copies of
// a port, give a port a fresh session (now, or every so many minutes).
import { h, clear, toast, showError, dialog, field } from '../ui.js';
import { call, callBody } from '../api.js';
import { t } from '../i18n.js';
import { getAccount } from '../session.js';

const session = () => { const a = getAccount(); return a ? a.session : ''; };

function secretCell(value) {
  const v = value == null ? '' : String(value);
  return h('span.secret', { title: t('Click to show'), tabindex: 0, 'data-secret': v }, v ? '••••••' : '');
}

function toggleSecrets(root) {
  root.addEventListener('click', e => {
    const s = e.target.closest('.secret');
    if (s) s.textContent = s.textContent === '••••••' ? s.dataset.secret : '••••••';
  });
}

// The preview of an import: what will be made and why each other line is left out. The server
// judges the whole list and sends at most `shown` rows of each kind, so the page draws little.
function renderPlan(out, d) {
  clear(out);
  const summary = t('Ports to make: {n}. Rejected lines: {r}. Skipped: {s} (blank, comments, CSV header).',
    { n: d.accepted, r: d.rejected, s: d.skipped });
  out.append(h('p.import-summary', { 'data-accepted': d.accepted, 'data-rejected': d.rejected }, summary));
  if (d.ports && d.ports.length) {
    const body = h('tbody');
    for (const p of d.ports) {
      body.append(h('tr', { 'data-line': p.line },
        h('td.num', String(p.line)), h('td.num', String(p.port)), h('td', p.name || ''),
        h('td', p.server), h('td', p.username), h('td', secretCell(p.password))));
    }
    out.append(h('h3', t('Ports to make')),
      h('div.table-wrap.import-table', h('table.grid.import-ports',
        h('thead', h('tr', h('th', t('Line')), h('th', t('Local port')), h('th', t('Name')), h('th', t('Server')),
          h('th', t('Upstream user name')), h('th', t('Password')))), body)));
    if (d.accepted > d.ports.length) out.append(h('p.hint', t('The first {shown} of {n} are shown.', { shown: d.ports.length, n: d.accepted })));
  }
  if (d.rejects && d.rejects.length) {
    const body = h('tbody');
    for (const r of d.rejects) {
      body.append(h('tr', { 'data-line': r.line }, h('td.num', String(r.line)), h('td.import-reason', r.reason), h('td.import-text', r.text)));
    }
    out.append(h('h3', t('Rejected lines')),
      h('div.table-wrap.import-table', h('table.grid.import-rejects',
        h('thead', h('tr', h('th', t('Line')), h('th', t('Why')), h('th', t('Text')))), body)));
    if (d.rejected > d.rejects.length) out.append(h('p.hint', t('The first {shown} of {n} are shown.', { shown: d.rejects.length, n: d.rejected })));
  }
}

export function importDialog({ refresh }) {
  const text = h('textarea.import-list', { rows: 9, spellcheck: 'false', autocomplete: 'off',
    placeholder: 'gw.example.net:7000:user-zone-res:password\nuser:password@gw.example.net:7000\nsocks5://user:password@gw.example.net:7000' });
  const file = h('input', { type: 'file', accept: '.txt,.csv,text/plain,text/csv' });
  const fileNote = h('span.file-note', { 'aria-live': 'polite' });
  const start = h('input', { type: 'number', min: 1, max: 65535, placeholder: t('next free port') });
  const out = h('div.import-result', { 'aria-live': 'polite' });
  const err = h('p.form-error', { role: 'alert' });
  toggleSecrets(out);
  // A chosen file is sent as its bytes: a password in another encoding stays as it is.
  let fileBytes = null;
  let plan = null;   // the preview that the list and start shown now gave
  let makeBtn = null;

  const invalidate = () => {
    plan = null;
    if (makeBtn) makeBtn.textContent = t('Make ports');
  };
  text.addEventListener('input', () => { fileBytes = null; fileNote.textContent = ''; invalidate(); });
  start.addEventListener('input', invalidate);
  file.addEventListener('change', async () => {
    invalidate();
    const f = file.files && file.files[0];
    if (!f) return;
    const bytes = new Uint8Array(await f.arrayBuffer());
    try {
      text.value = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
      fileBytes = null;
      fileNote.textContent = t('{name}: {n} bytes, shown above.', { name: f.name, n: bytes.length });
    } catch {
      // Not UTF-8: the text box could not hold it byte for byte, so the file goes as it is.
      text.value = '';
      fileBytes = bytes;
      fileNote.textContent = t('{name}: {n} bytes, not UTF-8 text; it is imported byte for byte.', { name: f.name, n: bytes.length });
    }
  });

  const ask = () => ({ body: fileBytes || text.value, fields: { start: start.value.trim(), session: session() } });

  async function preview() {
    err.textContent = '';
    const { body, fields } = ask();
    if (!(fileBytes ? fileBytes.length : text.value.trim())) {
      err.textContent = t('Paste a list or choose a file first.');
      return null;
    }
    clear(out).append(h('div.loading', t('Reading the list…')));
    try {
      const env = await callBody('/api/import/preview', body, fields);
      renderPlan(out, env.data);
      plan = env.data;
      if (makeBtn) makeBtn.textContent = t('Make ports ({n})', { n: plan.accepted });
      return plan;
    } catch (e) {
      clear(out);
      err.textContent = e.message;
      return null;
    }
  }

  const d = dialog({
    title: t('Import a list of ports'), wide: true,
    body: h('div.import-form',
      h('p.muted', t('One proxy a line: host:port:user:pass, user:pass@host:port, socks5://user:pass@host:port, or the CSV that “Export CSV” writes. Blank lines and lines starting with # are skipped.')),
      field(t('Proxy list'), text),
      field(t('Or choose a file'), file, fileNote),
      field(t('First local port'), start, t('Empty: the next free ports after the highest port')),
      err, out),
    buttons: [
      { label: t('Cancel') },
      { label: t('Preview'), onClick: async () => { await preview(); return false; } },
      {
        label: t('Make ports'), kind: 'primary', onClick: async () => {
          if (!plan && !(await preview())) return false;
          if (!plan.accepted) {
            err.textContent = t('No line of the list can be made into a port.');
            return false;
          }
          const { body, fields } = ask();
          try {
            const env = await callBody('/api/import/apply', body, { ...fields, expect: plan.accepted });
            toast(t('Ports made: {n} ({first} to {last}).', { n: env.data.accepted, first: env.data.low_port, last: env.data.high_port }), 'success');
            refresh(true);
            return true;
          } catch (e) {
            err.textContent = t('Nothing was made: {msg}', { msg: e.message });
            if (e.envelope && e.envelope.data && e.envelope.data.ports) {
              renderPlan(out, e.envelope.data);
              plan = e.envelope.data;
              makeBtn.textContent = t('Make ports ({n})', { n: plan.accepted });
            }
            return false;
          }
        },
      },
    ],
  });
  makeBtn = d.el.querySelector('.dialog-actions button.primary');
  text.focus();
}

export function multiplyDialog(row, { refresh }) {
  const count = h('input', { type: 'number', min: 1, max: 500, value: '10', required: true });
  const err = h('p.form-error', { role: 'alert' });
  dialog({
    title: t('Multiply port {port}', { port: row.port }),
    body: h('div',
      h('p.muted', t('Copies take the next free local ports. Each copy of a port that keeps a session gets its own session id, so that each leaves from its own address.')),
      field(t('Number of copies'), count, t('1 to 500')), err),
    buttons: [
      { label: t('Cancel') },
      {
        label: t('Make copies'), kind: 'primary', onClick: async () => {
          err.textContent = '';
          try {
            const env = await call('/api/port/multiply', { port: row.port, count: count.value.trim(), session: session() });
            const ports = env.data.ports || [];
            toast(t('Copies of port {port} made: {n} ({first} to {last}).',
              { n: ports.length, port: row.port, first: Math.min(...ports), last: Math.max(...ports) }), 'success');
            refresh(true);
            return true;
          } catch (e) {
            err.textContent = e.message;
            return false;
          }
        },
      },
    ],
  });
  count.select();
}

export async function freshSession(row, { refresh }) {
  try {
    const env = await call('/api/port/new_session', { port: row.port });
    toast(t('Port {port} has a new session ({id}): its next connections leave from a new address.',
      { port: row.port, id: env.data.sessid }), 'success');
    refresh(true);
  } catch (e) {
    showError(e, t('Port {port} could not get a new session', { port: row.port }));
  }
}

export async function sessionScheduleDialog(row, { refresh }) {
  let current = 0;
  try {
    const env = await call('/api/config_detail', { port: row.port });
    current = Number(env.data.session_refresh_minutes) || 0;
  } catch (e) {
    showError(e, t('The port could not be read'));
    return;
  }
  const minutes = h('input', { type: 'number', min: 0, max: 10080, value: String(current) });
  const err = h('p.form-error', { role: 'alert' });
  dialog({
    title: t('Session schedule of port {port}', { port: row.port }),
    body: h('div',
      h('p.muted', t('The port gets a new session id, and so a new exit address, every so many minutes. 0 turns the schedule off.')),
      field(t('Every (minutes)'), minutes, t('0 to 10080 (a week)')), err),
    buttons: [
      { label: t('Cancel') },
      {
        label: t('Save'), kind: 'primary', onClick: async () => {
          err.textContent = '';
          try {
            const env = await call('/api/port/session_schedule', { port: row.port, minutes: minutes.value.trim() });
            const n = env.data.minutes;
            toast(n ? t('Port {port} gets a new session every {n} minutes.', { port: row.port, n })
              : t('The session schedule of port {port} is off.', { port: row.port }), 'success');
            refresh(true);
            return true;
          } catch (e) {
            err.textContent = e.message;
            return false;
          }
        },
      },
    ],
  });
  minutes.select();
}
