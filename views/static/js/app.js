// The interface's shell: one page for every path of the route table; the view is picked from
// location.pathname, and links between views change the address without reloading.
import { t, getLang, setLang, LANGS, onLangChange } from './i18n.js';
import { h, clear, showError, clearErrorToasts } from './ui.js';
import { appInfo } from './api.js';
import { getAccount, signOut } from './session.js';

const ROUTES = [
  { paths: ['/', '/index', '/Dashboard/ProxyServer'], view: 'ports', nav: '/Dashboard/ProxyServer', label: 'Ports', icon: '⇄', group: 'Ports' },
  { paths: ['/Dashboard/Rules'], view: 'rules', nav: '/Dashboard/Rules', label: 'Rules', icon: '⚑', group: 'Ports' },
  { paths: ['/Dashboard/Setting'], view: 'access', nav: '/Dashboard/Setting', label: 'Name and access', icon: '⊘', group: 'Ports' },
  { paths: ['/Dashboard/Browser'], view: 'browser', nav: '/Dashboard/Browser', label: 'Browser', icon: '◎', group: 'Ports' },
  { paths: ['/Dashboard/Log'], view: 'log', nav: '/Dashboard/Log', label: 'Log', icon: '☰', group: 'Traffic' },
  { paths: ['/Dashboard/StatisticsLog'], view: 'stats', nav: '/Dashboard/StatisticsLog', label: 'Statistics', icon: '▥', group: 'Traffic' },
  { paths: ['/Dashboard/Use', '/ws'], view: 'monitor', nav: '/Dashboard/Use', label: 'Live monitor', icon: '◉', group: 'Traffic' },
  { paths: ['/Dashboard/General', '/Dashboard/GeneralSetting'], view: 'general', nav: '/Dashboard/General', label: 'General settings', icon: '⚙', group: 'Manager' },
  { paths: ['/Dashboard/Configs'], view: 'configs', nav: '/Dashboard/Configs', label: 'Configuration', icon: '▤', group: 'Manager' },
  // Help is readable before signing in: the tray's Help opens it.
  { paths: ['/Dashboard/UserFeedback'], view: 'feedback', nav: '/Dashboard/UserFeedback', label: 'Help', icon: '?', group: 'Manager', open: true },
  { paths: ['/Login/Login'], view: 'login', bare: true },
  { paths: ['/Login/Register'], view: 'register', bare: true },
  { paths: ['/Login/Forgot'], view: 'forgot', bare: true },
];

const VIEW_MODULES = {
  ports: () => import('./views/ports.js'),
  rules: () => import('./views/rules.js'),
  access: () => import('./views/access.js'),
  browser: () => import('./views/browser.js'),
  general: () => import('./views/general.js'),
  log: () => import('./views/log.js'),
  stats: () => import('./views/stats.js'),
  monitor: () => import('./views/monitor.js'),
  configs: () => import('./views/configs.js'),
  feedback: () => import('./views/feedback.js'),
  login: () => import('./views/login.js'),
  register: () => import('./views/login.js'),
  forgot: () => import('./views/login.js'),
};

function routeFor(pathname) {
  const p = pathname.length > 1 ? pathname.replace(/\/+$/, '') : pathname;
  return ROUTES.find(r => r.paths.some(x => x.toLowerCase() === p.toLowerCase())) || null;
}

let current = null;   // { route, dispose }
let info = null;

export function navigate(url, { replace = false } = {}) {
  const samePage = new URL(url, location.href).pathname === location.pathname;
  if (replace) history.replaceState(null, '', url);
  else history.pushState(null, '', url);
  if (!samePage) clearErrorToasts();
  render();
}

function navLink(route, active) {
  const a = h('a.nav-link' + (active ? '.active' : ''), { href: route.nav, 'data-view': route.view },
    h('span.nav-icon', { 'aria-hidden': 'true' }, route.icon), h('span.nav-label', t(route.label)));
  if (active) a.setAttribute('aria-current', 'page');
  return a;
}

function sidebar(active) {
  const nav = h('nav.nav', { 'aria-label': t('Main') });
  let group = null;
  for (const r of ROUTES) {
    if (r.bare) continue;
    if (r.group && r.group !== group) nav.append(h('div.nav-group', t(r.group)));
    group = r.group || null;
    nav.append(navLink(r, r === active));
  }
  return h('aside.sidebar', h('a.brand', { href: '/Dashboard/ProxyServer' },
    h('span.brand-mark', 'V'), h('span.brand-name', 'Vostek')), nav);
}

function langSelect() {
  const sel = h('select.lang-select', { 'aria-label': t('Language'), name: 'lang' },
    LANGS.map(([code, name]) => h('option', { value: code, selected: code === getLang() }, name)));
  sel.addEventListener('change', () => setLang(sel.value));
  return sel;
}

function accountBox() {
  const acct = getAccount();
  if (info && !info.account_service) {
    return h('span.badge.local', { title: t('No account service is set up: ports are managed on this machine only.') },
      t('Local mode'));
  }
  if (!acct) return h('a.button.small', { href: '/Login/Login' }, t('Sign in'));
  const out = h('button.small.ghost', { type: 'button' }, t('Sign out'));
  out.addEventListener('click', () => { signOut(); navigate('/Login/Login'); });
  return h('span.account', h('span.account-name', acct.userName), out);
}

function topbar(route) {
  const menu = h('button.icon.menu-toggle', { type: 'button', 'aria-label': t('Menu') }, '☰');
  menu.addEventListener('click', () => document.getElementById('app').classList.toggle('nav-open'));
  return h('header.topbar', menu,
    h('h1.page-title', route && route.label ? t(route.label) : 'Vostek Proxy Manager'),
    h('div.topbar-right', langSelect(), accountBox()));
}

async function render() {
  const app = document.getElementById('app');
  if (current && current.dispose) { try { current.dispose(); } catch { /* view already gone */ } }
  current = null;
  const standalone = document.body.dataset.standalone;
  let route = standalone === 'monitor' ? ROUTES.find(r => r.view === 'monitor') : routeFor(location.pathname);
  if (!route) route = ROUTES[0];

  // With an account service, the dashboard needs a signed-in account first.
  if (!route.bare && !route.open && !standalone && info && info.account_service && !getAccount()) {
    history.replaceState(null, '', '/Login/Login');
    route = ROUTES.find(r => r.view === 'login');
  }

  document.documentElement.lang = getLang();
  clear(app);
  app.classList.remove('nav-open');
  app.classList.toggle('bare', !!route.bare || !!standalone);
  const main = h('main.content', { id: 'content', 'data-view': route.view });
  if (route.bare) {
    app.append(h('div.bare-top', langSelect()), main);
  } else if (standalone) {
    app.append(h('header.topbar', h('h1.page-title', t('Live monitor')), h('div.topbar-right', langSelect())), main);
  } else {
    app.append(sidebar(route), h('div.main-col', topbar(route), main));
  }
  document.title = (route.label ? t(route.label) + ' - ' : '') + 'Vostek Proxy Manager';
  const token = {};
  current = { route, token };
  try {
    const mod = await VIEW_MODULES[route.view]();
    if (current.token !== token) return;
    const dispose = await mod.mount(main, { info, route: route.view, navigate });
    if (current.token === token) current.dispose = dispose;
    else if (dispose) dispose();
  } catch (e) {
    showError(e, t('The page could not be shown'));
  }
  app.setAttribute('aria-busy', 'false');
}

document.addEventListener('click', e => {
  // An open row menu closes when the user clicks anywhere outside it.
  for (const m of document.querySelectorAll('details.menu[open]')) if (!m.contains(e.target)) m.open = false;
  const a = e.target.closest && e.target.closest('a[href]');
  if (!a || a.target || a.hasAttribute('download') || e.ctrlKey || e.metaKey || e.shiftKey || e.button !== 0) return;
  const url = new URL(a.href, location.href);
  if (url.origin !== location.origin || !routeFor(url.pathname) || document.body.dataset.standalone) return;
  e.preventDefault();
  navigate(url.pathname + url.search);
});
window.addEventListener('popstate', () => { clearErrorToasts(); render(); });
onLangChange(render);

(async function start() {
  try {
    info = await appInfo();
  } catch (e) {
    info = null;
    showError(e, t('The manager\'s details could not be read'));
  }
  render();
})();
