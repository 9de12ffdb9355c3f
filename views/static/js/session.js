// The signed-in account of the account service, kept in the browser: its user name and session
// token go with every port list request so that the manager knows whose ports to show.
const KEY = 'vostek.account';

export function getAccount() {
  try {
    const v = JSON.parse(localStorage.getItem(KEY) || 'null');
    if (v && typeof v.userName === 'string' && typeof v.session === 'string') return v;
  } catch { /* damaged entry: treat as signed out */ }
  return null;
}

export function setAccount(userName, session) {
  localStorage.setItem(KEY, JSON.stringify({ userName, session }));
}

export function signOut() {
  localStorage.removeItem(KEY);
}

// Fields every port list request carries.
export function accountFields() {
  const a = getAccount();
  return a ? { userName: a.userName, session: a.session } : {};
}
