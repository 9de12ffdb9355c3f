// Work on many ports at once, from the port list: import a pasted list or a file, make copies of
// a port, give a port a fresh session (now, or every so many minutes), act on the ticked ports,
// open every closed port.
import { h, clear, toast, showError, dialog, field, confirmBox } from '../ui.js';
import { call, callBody, download } from '../api.js';
import { t, tn } from '../i18n.js';
import { fetchPortList } from '../portlist.js';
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
            toast(n ? tn(n, 'Port {port} gets a new session every minute.', 'Port {port} gets a new session every {n} minutes.', { port: row.port })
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

// Requests for many ports go a few at a time: the manager answers each quickly, and the page
// stays responsive while hundreds are sent.
const IN_FLIGHT = 4;

// Calls path for each port ({port} plus extra fields); resolves to the ports done and the ports
// that failed with the manager's reason.
async function eachPort(ports, path, extra = {}) {
  const done = [];
  const failed = [];
  let next = 0;
  async function worker() {
    while (next < ports.length) {
      const port = ports[next++];
      try {
        await call(path, { port, ...extra });
        done.push(port);
      } catch (e) {
        failed.push({ port, msg: e.message });
      }
    }
  }
  await Promise.all(Array.from({ length: Math.min(IN_FLIGHT, ports.length) }, worker));
  return { done, failed };
}

// One notice for the whole action: how many went through, and the first reasons of the rest.
function report({ done, failed }, okText) {
  if (done.length) toast(okText(done.length), 'success');
  if (failed.length) {
    const shown = failed.slice(0, 3).map(f => t('port {port}: {msg}', f)).join('; ');
    toast(tn(failed.length, '1 port failed: {list}', '{n} ports failed: {list}',
      { list: failed.length > 3 ? `${shown}; …` : shown }), 'error');
  }
}

// Opens every closed port of the list, not only those the filter shows: the way back from
// "Close all".
export async function openAll({ refresh }) {
  let closed;
  try {
    closed = (await fetchPortList('')).list.filter(r => Number(r.port_status) === 1).map(r => r.port);
  } catch (e) {
    showError(e, t('The port list could not be read'));
    return;
  }
  if (!closed.length) {
    toast(t('Every port is open already.'), 'info');
    return;
  }
  const result = await eachPort(closed, '/api/open_port');
  report(result, n => tn(n, '1 port opened.', '{n} ports opened.'));
  await refresh(true);
}

// The bar of actions on the ticked ports; shown while at least one listed port is ticked.
// ticked() gives the ticked ports that the table lists now.
export function selectionBar({ ticked, untickAll, refresh, checkExit, filter }) {
  const count = h('span.selection-count', { 'aria-live': 'polite' });
  const busy = new Set();
  const button = (label, action, run, cls = '') => {
    const b = h('button.small' + cls, { type: 'button', 'data-bulk': action }, label);
    b.addEventListener('click', async () => {
      const ports = ticked();
      if (!ports.length || busy.size) return;
      busy.add(action);
      for (const x of bar.querySelectorAll('button')) x.disabled = true;
      try { await run(ports); } finally {
        busy.delete(action);
        for (const x of bar.querySelectorAll('button')) x.disabled = false;
      }
    });
    return b;
  };
  const bar = h('div.selection-bar', { role: 'toolbar', 'aria-label': t('Actions on the ticked ports'), hidden: true },
    count,
    button(t('Open'), 'open', async ports => {
      report(await eachPort(ports, '/api/open_port'), n => tn(n, '1 port opened.', '{n} ports opened.'));
      await refresh(true);
    }),
    button(t('Close'), 'close', async ports => {
      report(await eachPort(ports, '/api/close_port'), n => tn(n, '1 port closed.', '{n} ports closed.'));
      await refresh(true);
    }),
    button(t('New session'), 'new-session', async ports => {
      report(await eachPort(ports, '/api/port/new_session'),
        n => tn(n, '1 port has a new session.', '{n} ports have a new session.'));
      await refresh(true);
    }),
    button(t('Check exit address'), 'exit-check', ports => checkExit(ports)),
    button(t('Export CSV'), 'export', ports => download('/api/account_list/download',
      { filter: filter(), ports: ports.join(',') }, 'ProxyList.csv')
      .then(name => toast(t('Saved {name}.', { name }), 'success'))
      .catch(e => showError(e, t('The CSV export failed')))),
    button(t('Delete'), 'delete', async ports => {
      const ok = await confirmBox(tn(ports.length, 'Delete 1 port', 'Delete {n} ports'),
        tn(ports.length, 'Port {list} and its settings are removed. This cannot be undone.',
          'Ports {list} and their settings are removed. This cannot be undone.', { list: listText(ports) }), t('Delete'));
      if (!ok) return;
      const result = await eachPort(ports, '/api/delete_port');
      untickAll(result.done);
      report(result, n => tn(n, '1 port was deleted.', '{n} ports were deleted.'));
      await refresh(true);
    }, '.danger'),
    h('button.small.ghost', { type: 'button', 'data-bulk': 'untick', onclick: () => untickAll() }, t('Untick all')));
  return {
    el: bar,
    update() {
      const n = ticked().length;
      bar.hidden = n === 0;
      count.textContent = tn(n, '1 port ticked', '{n} ports ticked');
    },
  };
}

// "10001, 10002, 10003 and 4 more": enough to recognise the ports in a question.
function listText(ports) {
  const sorted = ports.slice().sort((a, b) => a - b);
  if (sorted.length <= 6) return sorted.join(', ');
  return t('{list} and {n} more', { list: sorted.slice(0, 5).join(', '), n: sorted.length - 5 });
}
