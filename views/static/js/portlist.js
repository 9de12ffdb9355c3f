// The port list as the manager answers it (/api/account_list), shared by the port table and the
// port pickers of the settings and log pages.
import { data } from './api.js';
import { getLang } from './i18n.js';
import { accountFields } from './session.js';

export async function fetchPortList(filter = '') {
  const d = await data('/api/account_list', { filter, lang: getLang(), ...accountFields() });
  return { list: Array.isArray(d && d.list) ? d.list : [], columns: Array.isArray(d && d.columns) ? d.columns : [] };
}

// Label of a port in pickers: "10000 · name".
export function portLabel(row) {
  return row.name && String(row.name) !== String(row.port) ? `${row.port} · ${row.name}` : String(row.port);
}
