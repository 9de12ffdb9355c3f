// Port list: the table with the chosen columns, its filter, counters that refresh in place, and
// the actions on ports (make, copy, open, close, close all, delete, test, browser, CSV export).
// The table fits the page: long texts are cut (the whole text shows on hover) and the actions
// column stays in sight at the right edge while the rest scrolls.
import { h, clear, toast, showError, dialog, confirmBox, field, debounce, emptyState, formatBytes } from '../ui.js';
import { call, download, ApiError } from '../api.js';
import { t, tn } from '../i18n.js';
import { fetchPortList } from '../portlist.js';
import { getAccount } from '../session.js';
import { renderDetail } from '../detail.js';
import { offerTrustAfterOpen } from './browser_trust.js';
import { exitBadge, checkExitAddresses } from '../exitaddress.js';
import { importDialog, multiplyDialog, freshSession, sessionScheduleDialog, openAll, selectionBar } from './ports_bulk.js';
import { acceptClientsNote } from './accept_clients.js';
import { testedAddress } from './port_test_target.js';
import { portFormProblem } from './port_form_checks.js';

const REFRESH_MS = 3000;

// How a column's value is shown; codes not named here are shown as text.
function cellContent(code, row) {
  const v = row[code];
  switch (code) {
    case 'port_status':
      return Number(v) === 1 ? h('span.pill.off', t('Closed')) : h('span.pill.on', t('Open'));
    case 'chrome_open_status':
    case 'edge_open_status':
      return Number(v) === 1 ? h('span.pill.on', t('Running')) : h('span.muted', t('Not running'));
    case 'password':
      if (row.password_unreadable) return h('span.pill.off', { 'data-password': 'unreadable' }, t('Enter again'));
      return h('span.secret', { title: t('Click to show') , tabindex: 0, 'data-secret': v == null ? '' : String(v) }, v ? '••••••' : '');
    case 'ip_enable':
    case 'domain_enable':
      return v ? t('On') : t('Off');
    case 'rules': {
      const names = v && typeof v === 'object' ? Object.keys(v) : [];
      return names.length ? cut(names.join(', ')) : h('span.muted', '—');
    }
    case 'connect_flows':
      // The byte count, in the unit rule of every page; the text is what an older manager sends.
      if (typeof row.connect_bytes === 'number') return formatBytes(row.connect_bytes);
      return v ? String(v) : h('span.muted', '—');
    default:
      if (v === undefined || v === null || v === '') return h('span.muted', '—');
      return cut(typeof v === 'object' ? JSON.stringify(v) : String(v));
  }
}

// A text that may be long (user names, servers, names): cut to the cell, whole on hover.
function cut(text) {
  return h('span.cut', { title: text }, text);
}

function cellKey(code, row) {
  const v = code === 'connect_flows' && typeof row.connect_bytes === 'number' ? row.connect_bytes : row[code];
  return typeof v === 'object' ? JSON.stringify(v) : String(v);
}

export async function mount(root, ctx) {
  let filter = '';
  let columns = [];
  let rows = [];
  let sort = { code: 'port', dir: 1 };
  let timer = null;
  let disposed = false;
  let inFlight = false;
  const rowEls = new Map();   // port -> <tr>
  const selected = new Set(); // ports ticked for the actions on several ports
  const listedTicked = () => { const listed = new Set(rows.map(r => r.port)); return [...selected].filter(p => listed.has(p)); };
  const bulk = selectionBar({
    ticked: listedTicked,
    untickAll: ports => {
      for (const p of ports || [...selected]) selected.delete(p);
      for (const box of tbody.querySelectorAll('input.row-select')) box.checked = selected.has(Number(box.dataset.port));
      const all = thead.querySelector('input.select-all');
      if (all) all.checked = false;
      bulk.update();
    },
    refresh: force => refresh(force),
    checkExit: ports => checkExit(ports),
    filter: () => filter,
  });

  const filterInput = h('input.filter', { type: 'search', placeholder: t('Filter by name, user or port'), 'aria-label': t('Filter ports') });
  const summary = h('span.summary.muted');
  const table = h('table.grid.ports-table');
  const thead = h('thead');
  const tbody = h('tbody');
  table.append(thead, tbody);
  const tableWrap = h('div.table-wrap.ports-wrap', table);
  const empty = h('div');

  root.append(
    h('div.toolbar',
      filterInput,
      h('div.toolbar-actions',
        h('button.primary', { type: 'button', onclick: () => portForm() }, '+ ', t('New port')),
        h('button', { type: 'button', onclick: () => importDialog({ refresh }) }, t('Import list')),
        h('button', { type: 'button', 'data-action': 'open-all', onclick: () => openAll({ refresh }) }, t('Open all')),
        h('button', { type: 'button', 'data-action': 'close-all', onclick: closeAll }, t('Close all')),
        h('button', { type: 'button', 'data-action': 'exit-check', title: t('The ticked ports, or every listed port when none is ticked'), onclick: checkExitOfSelection }, t('Check exit address')),
        h('button', { type: 'button', onclick: exportCsv }, t('Export CSV')))),
    h('div.subbar', summary, bulk.el, acceptClientsNote()),
    tableWrap, empty);

  filterInput.addEventListener('input', debounce(() => { filter = filterInput.value.trim(); refresh(true); }, 250));
  tbody.addEventListener('change', e => {
    const box = e.target.closest('input.row-select');
    if (!box) return;
    const port = Number(box.dataset.port);
    if (box.checked) selected.add(port); else selected.delete(port);
    bulk.update();
  });
  tbody.addEventListener('click', e => {
    const s = e.target.closest('.secret');
    if (s) s.textContent = s.textContent === '••••••' ? s.dataset.secret : '••••••';
  });

  function headerRow() {
    const tr = h('tr');
    const cols = [{ dataIndex: '_state', title: t('State') }, ...columns];
    for (const c of cols) {
      const th = h('th', { scope: 'col', 'data-code': c.dataIndex }, c.title || c.dataIndex);
      if (c.dataIndex === '_state') {
        const all = h('input.select-all', { type: 'checkbox', 'aria-label': t('Select all listed ports') });
        all.checked = rows.length > 0 && rows.every(r => selected.has(r.port));
        all.addEventListener('change', () => {
          for (const r of rows) { if (all.checked) selected.add(r.port); else selected.delete(r.port); }
          for (const box of tbody.querySelectorAll('input.row-select')) box.checked = all.checked;
          bulk.update();
        });
        th.prepend(all, ' ');
      } else {
        th.classList.add('sortable');
        if (sort.code === c.dataIndex) th.setAttribute('aria-sort', sort.dir > 0 ? 'ascending' : 'descending');
        th.addEventListener('click', () => {
          sort = { code: c.dataIndex, dir: sort.code === c.dataIndex ? -sort.dir : 1 };
          renderHead();
          renderRows(true);
        });
      }
      tr.append(th);
    }
    tr.append(h('th.actions-col', { scope: 'col' }, t('Actions')));
    return tr;
  }

  function renderHead() { clear(thead).append(headerRow()); }

  function sortedRows() {
    const code = sort.code;
    const num = v => (typeof v === 'number' ? v : null);
    return rows.slice().sort((a, b) => {
      const x = a[code], y = b[code];
      let r;
      if (code === 'connect_flows') r = bytesOfRow(a) - bytesOfRow(b);
      else if (num(x) !== null && num(y) !== null) r = x - y;
      else r = String(x ?? '').localeCompare(String(y ?? ''), undefined, { numeric: true });
      return (r || a.port - b.port) * sort.dir;
    });
  }

  function stateCell(row) {
    const open = Number(row.port_status) !== 1;
    const browser = Number(row.chrome_open_status) === 1;
    // With the Status column shown, the dot is enough here: the word would be said twice.
    const statusShown = columns.some(c => c.dataIndex === 'port_status');
    return h('td.state',
      h('input.row-select', { type: 'checkbox', 'data-port': row.port, checked: selected.has(row.port),
        'aria-label': t('Select port {port}', { port: row.port }) }), ' ',
      h('span.dot' + (open ? '.on' : '.off'), { 'aria-hidden': statusShown ? null : 'true', title: statusShown ? (open ? t('Open') : t('Closed')) : null }),
      statusShown ? null : h('span.state-text', open ? t('Open') : t('Closed')),
      // Saved under another key file: the port refuses connections until the password is set again.
      row.password_unreadable ? h('span.pill.off', { 'data-password': 'unreadable',
        title: t('The saved password cannot be read with this computer\'s key file: make the port again with its password (same port number), or put the original key file back.') },
      t('Password must be entered again')) : null,
      browser ? h('span.pill.browser', { title: t('The port\'s browser is running') }, t('Browser')) : null,
      exitBadge(row.port));
  }

  function actionCell(row) {
    const port = row.port;
    const open = Number(row.port_status) !== 1;
    const browser = Number(row.chrome_open_status) === 1;
    const menu = h('details.menu',
      h('summary.button.small.ghost', { 'aria-label': t('More actions for port {port}', { port }) }, '⋯'),
      h('div.menu-list',
        h('button', { type: 'button', onclick: () => copyPort(port) }, t('Duplicate')),
        h('button', { type: 'button', 'data-action': 'exit-check', onclick: () => checkExit([port]) }, t('Check exit address')),
        h('button', { type: 'button', onclick: () => multiplyDialog(row, { refresh }) }, t('Multiply…')),
        h('button', { type: 'button', onclick: () => freshSession(row, { refresh }) }, t('New session')),
        h('button', { type: 'button', onclick: () => sessionScheduleDialog(row, { refresh }) }, t('Session schedule…')),
        h('a', { href: `/Dashboard/Rules?port=${port}` }, t('Rules')),
        h('a', { href: `/Dashboard/Setting?port=${port}` }, t('Name and access')),
        h('a', { href: `/Dashboard/Browser?port=${port}` }, t('Browser settings')),
        h('button.danger-text', { type: 'button', onclick: () => deletePort(row) }, t('Delete'))));
    menu.addEventListener('toggle', () => {
      if (!menu.open) return;
      for (const m of tbody.querySelectorAll('details.menu[open]')) if (m !== menu) m.open = false;
      placeMenu(menu);
    });
    // Like any menu: choosing an entry, or clicking anywhere else, closes it.
    menu.querySelector('.menu-list').addEventListener('click', () => { menu.open = false; });
    return h('td.actions-cell', h('div.actions',
      h('button.small', { type: 'button', onclick: () => openClose(port, !open) }, open ? t('Close') : t('Open')),
      h('button.small', { type: 'button', onclick: () => testPort(row) }, t('Test')),
      h('button.small', { type: 'button', onclick: () => browserAction(port, !browser) }, browser ? t('Close browser') : t('Open browser')),
      menu));
  }

  // The menu lies over the page, not inside the table's scrolling box (which would cut it off):
  // under its button, or above it when the window has no room below.
  function placeMenu(menu) {
    const list = menu.querySelector('.menu-list');
    const at = menu.querySelector('summary').getBoundingClientRect();
    list.style.position = 'fixed';
    list.style.right = `${Math.max(4, window.innerWidth - at.right)}px`;
    const below = window.innerHeight - at.bottom;
    if (list.offsetHeight + 8 > below && at.top > below) {
      list.style.top = 'auto';
      list.style.bottom = `${window.innerHeight - at.top + 4}px`;
    } else {
      list.style.bottom = 'auto';
      list.style.top = `${at.bottom + 4}px`;
    }
  }
  // A menu placed over the page would stay behind when its row moves: scrolling closes it.
  const closeMenus = () => { for (const m of tbody.querySelectorAll('details.menu[open]')) m.open = false; };
  tableWrap.addEventListener('scroll', closeMenus, { passive: true });
  window.addEventListener('scroll', closeMenus, { passive: true });

  function buildRow(row) {
    const tr = h('tr', { 'data-port': row.port });
    tr.append(stateCell(row));
    for (const c of columns) tr.append(h('td', { 'data-code': c.dataIndex, 'data-v': cellKey(c.dataIndex, row) }, cellContent(c.dataIndex, row)));
    tr.append(actionCell(row));
    tr.dataset.state = `${row.port_status}|${row.chrome_open_status}|${row.password_unreadable ? 1 : 0}`;
    return tr;
  }

  // Keeps rows that still exist and changes only the cells whose value changed, so the counters
  // move without the table flickering or an open menu closing.
  function renderRows(reorder) {
    const list = sortedRows();
    const seen = new Set();
    let prev = null;
    for (const row of list) {
      seen.add(row.port);
      let tr = rowEls.get(row.port);
      if (!tr || tr.children.length !== columns.length + 2) {
        const fresh = buildRow(row);
        if (tr) tr.replaceWith(fresh);
        tr = fresh;
        rowEls.set(row.port, tr);
      } else {
        columns.forEach((c, i) => {
          const td = tr.children[i + 1];
          const key = cellKey(c.dataIndex, row);
          if (td.dataset.v !== key || td.dataset.code !== c.dataIndex) {
            td.dataset.v = key;
            td.dataset.code = c.dataIndex;
            clear(td).append(cellContent(c.dataIndex, row));
          }
        });
        const state = `${row.port_status}|${row.chrome_open_status}|${row.password_unreadable ? 1 : 0}`;
        if (tr.dataset.state !== state) {
          tr.dataset.state = state;
          tr.firstChild.replaceWith(stateCell(row));
          // The buttons follow the new state; a menu the user has open stays open.
          const menuOpen = tr.lastChild.querySelector('details.menu[open]');
          const cell = actionCell(row);
          if (menuOpen) cell.querySelector('details.menu').replaceWith(menuOpen);
          tr.lastChild.replaceWith(cell);
        }
      }
      const want = prev ? prev.nextSibling : tbody.firstChild;
      if (reorder || tr.parentNode !== tbody) {
        if (want !== tr) tbody.insertBefore(tr, want);
      }
      prev = tr;
    }
    for (const [port, tr] of rowEls) {
      if (!seen.has(port)) { tr.remove(); rowEls.delete(port); }
    }
    clear(empty);
    if (!list.length) {
      empty.append(emptyState(filter ? t('No port matches “{filter}”.', { filter }) : t('No ports yet. Make one with “New port”.')));
    }
    const openCount = list.filter(r => Number(r.port_status) !== 1).length;
    summary.textContent = tn(list.length, '1 port, {open} open', '{n} ports, {open} open', { open: openCount });
    bulk.update();
  }

  async function refresh(force) {
    if (disposed || (inFlight && !force)) return;
    inFlight = true;
    try {
      const res = await fetchPortList(filter);
      if (disposed) return;
      const colsChanged = JSON.stringify(res.columns) !== JSON.stringify(columns);
      columns = res.columns;
      rows = res.list;
      if (colsChanged) {
        renderHead();
        for (const tr of rowEls.values()) tr.remove();
        rowEls.clear();
      }
      renderRows(true);
    } catch (e) {
      if (!disposed) showError(e, t('The port list could not be read'));
    } finally {
      inFlight = false;
    }
  }

  function schedule() {
    clearTimeout(timer);
    timer = setTimeout(async () => {
      if (!document.hidden) await refresh(false);
      if (!disposed) schedule();
    }, REFRESH_MS);
  }

  async function act(path, fields, okText, failText) {
    try {
      const env = await call(path, fields);
      if (okText) toast(okText(env), 'success');
      await refresh(true);
      return env;
    } catch (e) {
      showError(e, failText);
      return null;
    }
  }

  function openClose(port, open) {
    return act(open ? '/api/open_port' : '/api/close_port', { port },
      () => (open ? t('Port {port} is open.', { port }) : t('Port {port} is closed.', { port })),
      open ? t('Port {port} could not be opened', { port }) : t('Port {port} could not be closed', { port }));
  }

  async function closeAll() {
    if (!(await confirmBox(t('Close all ports'), t('Every port stops carrying traffic until it is opened again.'), t('Close all')))) return;
    await act('/api/close_all_port', {}, () => t('All ports are closed.'), t('The ports could not be closed'));
  }

  function copyPort(port) {
    const acct = getAccount();
    return act('/api/copy_port', { port, session: acct ? acct.session : '' },
      env => t('Port {port} copied to port {to}.', { port, to: env.data && env.data.port }),
      t('Port {port} could not be copied', { port }));
  }

  async function deletePort(row) {
    const name = row.name ? ` (${row.name})` : '';
    if (!(await confirmBox(t('Delete port {port}', { port: row.port }),
      t('Port {port}{name} and its settings are removed. This cannot be undone.', { port: row.port, name }), t('Delete')))) return;
    await act('/api/delete_port', { port: row.port }, () => t('Port {port} was deleted.', { port: row.port }),
      t('Port {port} could not be deleted', { port: row.port }));
  }

  async function browserAction(port, open) {
    const env = await act(open ? '/api/open' : '/api/close', { port, browse: 'chrome' },
      () => (open ? t('The browser of port {port} was started.', { port }) : t('The browser of port {port} was closed.', { port })),
      open ? t('The browser of port {port} could not be started', { port }) : t('The browser of port {port} could not be closed', { port }));
    if (open && await offerTrustAfterOpen(port, env)) await refresh(true);
    return env;
  }

  // A port's state cell shows its exit address: drawn again as each answer comes.
  function redrawState(port) {
    const tr = rowEls.get(port);
    const row = rows.find(r => r.port === port);
    if (tr && row) tr.firstChild.replaceWith(stateCell(row));
  }

  function checkExit(ports) {
    return checkExitAddresses(ports, redrawState);
  }

  function checkExitOfSelection() {
    const listed = new Set(rows.map(r => r.port));
    const ticked = [...selected].filter(p => listed.has(p));
    const ports = ticked.length ? ticked : sortedRows().map(r => r.port);
    if (ports.length) checkExit(ports);
  }

  function exportCsv() {
    download('/api/account_list/download', { filter }, 'ProxyList.csv')
      .then(name => toast(t('Saved {name}.', { name }), 'success'))
      .catch(e => showError(e, t('The CSV export failed')));
  }

  function portForm() {
    const f = {
      name: h('input', { name: 'name', autocomplete: 'off' }),
      username: h('input', { name: 'username', required: true, autocomplete: 'off', placeholder: 'account-zone-…' }),
      password: h('input', { name: 'password', required: true, type: 'password', autocomplete: 'new-password' }),
      server: h('input', { name: 'server', required: true, placeholder: 'host:port' }),
      country: h('input', { name: 'country', value: 'Global' }),
      city: h('input', { name: 'city' }),
      cate: h('select', { name: 'cate' }, h('option', { value: '1' }, t('Sticky (keep the address)')), h('option', { value: '2', selected: true }, t('Rotating (new address each time)'))),
      session: h('input', { name: 'session', autocomplete: 'off' }),
      minute: h('input', { name: 'minute', type: 'number', min: 1, value: '10' }),
      ext: h('input', { name: 'ext', type: 'checkbox' }),
      port: h('input', { name: 'port', type: 'number', min: 1, max: 65535, placeholder: t('next free port') }),
    };
    const checkOut = h('span.check-result', { 'aria-live': 'polite' });
    const err = h('p.form-error', { role: 'alert' });
    const syncSession = () => {
      const rotating = f.cate.value === '2' || f.ext.checked;
      f.minute.disabled = rotating;
    };
    f.cate.addEventListener('change', syncSession);
    f.ext.addEventListener('change', syncSession);
    const checkBtn = h('button.small', { type: 'button' }, t('Check'));
    checkBtn.addEventListener('click', async () => {
      checkOut.textContent = '';
      try {
        const env = await call('/api/check_port', { port: f.port.value.trim() }, { acceptCodes: [0, -1011] });
        const d = env.data || {};
        if (env.code === 0) {
          checkOut.textContent = Number(d.port) === 0 ? t('This port is already one of the manager\'s ports.') : t('Port {port} is free.', { port: d.port });
          checkOut.className = 'check-result ok';
        } else {
          checkOut.textContent = t('Busy: {used}. The next free port is {port}.', { used: (d.used_port || []).join(', '), port: d.port });
          checkOut.className = 'check-result warn';
        }
      } catch (e) {
        checkOut.textContent = e.message;
        checkOut.className = 'check-result bad';
      }
    });
    const form = h('form.form-grid', { autocomplete: 'off' },
      field(t('Name'), f.name),
      field(t('Local port'), h('div.inline', f.port, checkBtn), checkOut),
      field(t('Upstream user name'), f.username),
      field(t('Password'), f.password),
      field(t('Server'), f.server, t('The upstream SOCKS5 server, host:port')),
      field(t('Country'), f.country),
      field(t('City'), f.city),
      field(t('Session type'), f.cate),
      field(t('Session'), f.session),
      field(t('Minutes'), f.minute, t('How long a sticky session keeps its address')),
      h('label.check', f.ext, ' ', t('Extended proxies (ext)')),
      err);
    form.addEventListener('submit', e => e.preventDefault());
    dialog({
      title: t('New port'), body: form, wide: true,
      buttons: [
        { label: t('Cancel') },
        {
          label: t('Make port'), kind: 'primary', onClick: async () => {
            err.textContent = '';
            const missing = ['username', 'password', 'server'].filter(k => !f[k].value.trim());
            if (missing.length) {
              err.textContent = t('Fill in: {fields}.', { fields: missing.map(k => t({ username: 'Upstream user name', password: 'Password', server: 'Server' }[k])).join(', ') });
              return false;
            }
            const problem = portFormProblem({ server: f.server.value.trim(), port: f.port.value.trim() });
            if (problem) { err.textContent = problem; return false; }
            const fields = {
              name: f.name.value, username: f.username.value, password: f.password.value, server: f.server.value.trim(),
              country: f.country.value, city: f.city.value, session: f.session.value, cate: f.cate.value,
              minute: f.minute.disabled ? '' : f.minute.value, ext: f.ext.checked ? '1' : '0',
            };
            if (f.port.value.trim()) fields.port = f.port.value.trim();
            try {
              const env = await call('/api/set_port', fields);
              toast(t('Port {port} is ready.', { port: env.data && env.data.port }), 'success');
              refresh(true);
              return true;
            } catch (e) {
              err.textContent = t('The port could not be made: {msg}', { msg: e.message });
              return false;
            }
          },
        },
      ],
    });
    syncSession();
    f.name.focus();
  }

  function testPort(row) {
    const url = h('input', { name: 'url', type: 'url', value: row.test_url || '', placeholder: t('default test address') });
    const headersBox = h('div.kv-editor');
    const addHeader = (k = '', v = '') => {
      const key = h('input', { placeholder: t('Header'), value: k, 'aria-label': t('Header name') });
      const val = h('input', { placeholder: t('Value'), value: v, 'aria-label': t('Header value') });
      const rowEl = h('div.kv-row', key, val, h('button.icon', { type: 'button', 'aria-label': t('Remove'), onclick: () => rowEl.remove() }, '×'));
      headersBox.append(rowEl);
    };
    const out = h('div.test-result', { 'aria-live': 'polite' });
    const tested = h('p.test-target');
    testedAddress(tested, url, row);
    const run = h('button.primary', { type: 'button' }, t('Run test'));
    run.addEventListener('click', async () => {
      run.disabled = true;
      clear(out).append(h('div.loading', t('Testing port {port}…', { port: row.port })));
      const headers = [...headersBox.querySelectorAll('.kv-row')]
        .map(r => ({ key: r.children[0].value.trim(), value: r.children[1].value }))
        .filter(x => x.key);
      const fields = { port: row.port, headers: headers.length ? JSON.stringify(headers) : '' };
      if (url.value.trim()) fields.url = url.value.trim();
      const started = performance.now();
      try {
        const env = await call('/api/test', fields);
        const d = env.data || {};
        const general = (d.headers || []).find(g => g.title === 'General');
        const statusRow = general && (general.children || []).find(c => /^Status Code: /.test(c.title));
        const code = statusRow ? statusRow.title.replace('Status Code: ', '') : '?';
        const ok = code === '200';
        clear(out).append(
          h('div.test-head' + (ok ? '.ok' : '.warn'), h('strong', t('Status {code}', { code })), ' · ',
            t('{ms} ms to the answer', { ms: d.time })),
          renderDetail(d));
      } catch (e) {
        const secs = ((performance.now() - started) / 1000).toFixed(1);
        const msg = e instanceof ApiError && /empty answer/.test(e.message)
          ? t('The test got no answer after {secs} s: the upstream server or the test address could not be reached.', { secs })
          : e.message;
        clear(out).append(h('p.form-error', { role: 'alert' }, msg));
      } finally {
        run.disabled = false;
      }
    });
    dialog({
      title: t('Test port {port}', { port: row.port }), wide: true,
      body: h('div',
        h('p.muted', t('One GET request is sent through the port\'s upstream server with its login.')),
        field(t('Test address'), url), tested,
        h('div.field', h('span.label', t('Extra headers')), headersBox,
          h('button.small.ghost', { type: 'button', onclick: () => addHeader() }, '+ ', t('Add header'))),
        h('div.dialog-inline-actions', run), out),
      buttons: [{ label: t('Close') }],
    });
  }

  renderHead();
  await refresh(true);
  schedule();
  return () => { disposed = true; clearTimeout(timer); window.removeEventListener('scroll', closeMenus); };
}

function bytesOfRow(row) {
  if (typeof row.connect_bytes === 'number') return row.connect_bytes;
  const m = /^(\d+(?:\.\d+)?)\s*(B|KB|MB|GB)$/.exec(String(row.connect_flows || ''));
  if (!m) return 0;
  return Number(m[1]) * { B: 1, KB: 1024, MB: 1048576, GB: 1073741824 }[m[2]];
}

export { cellContent };
