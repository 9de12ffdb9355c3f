// Sign-in, registration and password reset at the vendor's account service. The session it gives
// back is kept in the browser and sent with every port list request. Without an account service
// the manager works locally and these pages say so.
import { h, toast, field } from '../ui.js';
import { t } from '../i18n.js';
import { setAccount } from '../session.js';

// The account service answers {"code":0,"data":{...},"msg":...}; its keys are read without
// regard to letter case, as its other answers are.
function pick(obj, key) {
  if (!obj || typeof obj !== 'object') return undefined;
  const k = Object.keys(obj).find(x => x.toLowerCase() === key);
  return k === undefined ? undefined : obj[k];
}

async function accountCall(base, path, fields) {
  const body = new FormData();
  for (const [k, v] of Object.entries(fields)) body.append(k, v);
  let res;
  try {
    res = await fetch(base.replace(/\/+$/, '') + path, { method: 'POST', body });
  } catch {
    throw new Error(t('The account service cannot be reached.'));
  }
  const text = await res.text();
  let env;
  try { env = JSON.parse(text); } catch {
    throw new Error(t('The account service gave an answer that is not JSON (HTTP {status}).', { status: res.status }));
  }
  if (Number(pick(env, 'code')) !== 0) {
    throw new Error(pick(env, 'msg') || t('The account service refused (code {code}).', { code: pick(env, 'code') }));
  }
  return pick(env, 'data') || {};
}

function localCard() {
  return h('div.auth-card',
    h('div.brand.big', h('span.brand-mark', 'V'), h('span.brand-name', 'Vostek Proxy Manager')),
    h('h2', t('Working locally')),
    h('p', t('No account service is set up for this manager, so there is nothing to sign in to. Your ports, settings and logs are kept on this machine.')),
    h('a.button.primary.block', { href: '/Dashboard/ProxyServer' }, t('Open the port list')));
}

const FORMS = {
  login: {
    title: 'Sign in', submit: 'Sign in', path: '/proxy_manage/login',
    fields: [['username', 'User name', 'text', 'username'], ['password', 'Password', 'password', 'current-password']],
    links: [['/Login/Register', 'Make an account'], ['/Login/Forgot', 'Forgot your password?']],
  },
  register: {
    title: 'Make an account', submit: 'Make account', path: '/proxy_manage/register',
    fields: [['username', 'User name', 'text', 'username'], ['email', 'E-mail', 'email', 'email'], ['password', 'Password', 'password', 'new-password']],
    links: [['/Login/Login', 'Sign in instead']],
  },
  forgot: {
    title: 'Reset your password', submit: 'Send reset mail', path: '/proxy_manage/forgot',
    fields: [['username', 'User name or e-mail', 'text', 'username']],
    links: [['/Login/Login', 'Back to sign in']],
  },
};

export async function mount(root, ctx) {
  root.classList.add('auth');
  const base = ctx.info && ctx.info.account_service_url;
  if (!ctx.info || !ctx.info.account_service || !base) {
    root.append(localCard());
    return;
  }
  const formDef = FORMS[ctx.route];
  const inputs = {};
  const err = h('p.form-error', { role: 'alert' });
  const submit = h('button.primary.block', { type: 'submit' }, t(formDef.submit));
  const form = h('form.auth-form',
    formDef.fields.map(([name, label, type, auto]) => {
      inputs[name] = h('input', { name, type, autocomplete: auto, required: true });
      return field(t(label), inputs[name]);
    }),
    err, submit);
  form.addEventListener('submit', async e => {
    e.preventDefault();
    err.textContent = '';
    const values = Object.fromEntries(Object.entries(inputs).map(([k, el]) => [k, k === 'password' ? el.value : el.value.trim()]));
    submit.disabled = true;
    try {
      const d = await accountCall(base, formDef.path, values);
      if (ctx.route === 'login') {
        const session = pick(d, 'session');
        if (!session) throw new Error(t('The account service gave no session.'));
        setAccount(String(pick(d, 'username') || values.username), String(session));
        toast(t('Signed in as {name}.', { name: values.username }), 'success');
        ctx.navigate('/Dashboard/ProxyServer');
      } else if (ctx.route === 'register') {
        toast(t('Your account is made. Sign in now.'), 'success');
        ctx.navigate('/Login/Login');
      } else {
        toast(t('If the account exists, a mail to reset the password is on its way.'), 'success');
        ctx.navigate('/Login/Login');
      }
    } catch (e2) {
      err.textContent = e2.message;
    } finally {
      submit.disabled = false;
    }
  });
  root.append(h('div.auth-card',
    h('div.brand.big', h('span.brand-mark', 'V'), h('span.brand-name', 'Vostek Proxy Manager')),
    h('h2', t(formDef.title)), form,
    h('p.auth-links', formDef.links.map(([href, label]) => h('a', { href }, t(label))))));
  inputs.username.focus();
}
