// Calls of the manager's API. Every answer is HTTP 200 with {"code","data","msg"}; a code other
// than 0 is turned into an ApiError whose message is the server's own words, so that no failure is
// swallowed on the way to the page.
import { t } from './i18n.js';

export class ApiError extends Error {
  constructor(message, envelope) {
    super(message);
    this.envelope = envelope || null;
  }
}

function formBody(fields) {
  const body = new URLSearchParams();
  for (const [k, v] of Object.entries(fields || {})) {
    if (v === undefined || v === null) continue;
    body.append(k, String(v));
  }
  return body;
}

async function send(path, fields, method = 'POST') {
  try {
    return await fetch(path, method === 'GET' ? { method } : { method, body: formBody(fields) });
  } catch (e) {
    throw new ApiError(t('The manager cannot be reached ({path}). Is it still running?', { path }));
  }
}

function parseEnvelope(path, text) {
  if (!text) throw new ApiError(t('{path} gave an empty answer.', { path }));
  let env;
  try { env = JSON.parse(text); } catch {
    throw new ApiError(t('{path} did not answer JSON.', { path }));
  }
  if (!env || typeof env !== 'object' || !('code' in env)) {
    throw new ApiError(t('{path} gave an answer of an unknown shape.', { path }));
  }
  return env;
}

// POST form fields; returns the whole envelope when "code" is 0, throws otherwise.
export async function call(path, fields, { method = 'POST', acceptCodes = [0] } = {}) {
  return envelopeOf(path, await send(path, fields, method), acceptCodes);
}

// The envelope of an answer when its code is one of acceptCodes; throws otherwise.
async function envelopeOf(path, res, acceptCodes) {
  if (res.status === 404) throw new ApiError(t('{path} is not served by this version of the manager.', { path }));
  if (!res.ok) throw new ApiError(`${path}: HTTP ${res.status}`);
  const env = parseEnvelope(path, await res.text());
  if (!acceptCodes.includes(env.code)) {
    throw new ApiError(env.msg ? `${env.msg} (${env.code})` : t('failed with code {code}', { code: env.code }), env);
  }
  return env;
}

export async function data(path, fields, opts) {
  return (await call(path, fields, opts)).data;
}

// A download answered either as a file or, on failure, as the envelope.
export async function download(path, fields, fallbackName, method = 'POST') {
  const res = await send(path, fields, method);
  if (!res.ok) throw new ApiError(`${path}: HTTP ${res.status}`);
  const disposition = res.headers.get('Content-Disposition') || '';
  const blob = await res.blob();
  if (!/attachment/i.test(disposition)) {
    const text = await blob.text();
    let env = null;
    try { env = JSON.parse(text); } catch { /* not an envelope */ }
    if (env && typeof env === 'object' && 'code' in env && env.code !== 0) {
      throw new ApiError(`${env.msg} (${env.code})`, env);
    }
    if (!text) throw new ApiError(t('{path} gave an empty answer.', { path }));
  }
  const m = /filename\*?=(?:UTF-8'')?"?([^";]+)"?/i.exec(disposition);
  const name = m ? decodeURIComponent(m[1]) : fallbackName;
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
  return name;
}

// A download that the browser writes to disk as it arrives, so that a large log never sits in
// the page's memory: the form is posted into a hidden frame. A file answer becomes a download
// and leaves the frame alone; anything else (the envelope of a failure) loads in the frame and is
// handed to onError as an ApiError.
let downloadFrame = null;
let downloadFailed = null;
export function downloadToDisk(path, fields, onError) {
  if (!downloadFrame) {
    downloadFrame = document.createElement('iframe');
    downloadFrame.name = 'vostek-download';
    downloadFrame.hidden = true;
    downloadFrame.setAttribute('aria-hidden', 'true');
    document.body.append(downloadFrame);
    downloadFrame.addEventListener('load', () => {
      let text = '';
      try {
        const doc = downloadFrame.contentDocument;
        if (!doc || doc.location.href === 'about:blank') return;
        text = doc.body ? doc.body.textContent : '';
      } catch { /* a page of another origin cannot be read */ }
      let env = null;
      try { env = JSON.parse(text); } catch { /* not an envelope */ }
      const err = env && typeof env === 'object' && 'code' in env
        ? new ApiError(env.msg ? `${env.msg} (${env.code})` : t('failed with code {code}', { code: env.code }), env)
        : new ApiError(text ? `${path}: ${text.slice(0, 200)}` : t('{path} gave an empty answer.', { path }));
      if (downloadFailed) downloadFailed(err);
    });
  }
  downloadFailed = onError || null;
  const form = document.createElement('form');
  form.method = 'POST';
  form.action = path;
  form.target = downloadFrame.name;
  form.hidden = true;
  for (const [k, v] of Object.entries(fields || {})) {
    if (v === undefined || v === null) continue;
    const input = document.createElement('input');
    input.type = 'hidden';
    input.name = k;
    input.value = String(v);
    form.append(input);
  }
  document.body.append(form);
  form.submit();
  form.remove();
}

// What the page needs to know about the program: version, whether an account service is set,
// where the monitoring WebSocket listens and the help address.
let infoPromise = null;
export function appInfo() {
  if (!infoPromise) {
    infoPromise = (async () => {
      const res = await send('/api/app_info', null, 'GET');
      if (!res.ok) throw new ApiError(t('{path} is not served by this version of the manager.', { path: '/api/app_info' }));
      return parseEnvelope('/api/app_info', await res.text()).data || {};
    })();
    infoPromise.catch(() => { infoPromise = null; });
  }
  return infoPromise;
}

// POST a body as it is (a file's bytes, a long text) with the other fields in the query; the
// answer is handled as call() handles it.
export async function callBody(path, body, fields, { acceptCodes = [0], contentType = 'text/plain; charset=utf-8' } = {}) {
  const query = new URLSearchParams();
  for (const [k, v] of Object.entries(fields || {})) if (v !== undefined && v !== null && v !== '') query.append(k, String(v));
  const url = query.toString() ? `${path}?${query}` : path;
  let res;
  try {
    res = await fetch(url, { method: 'POST', headers: { 'Content-Type': contentType }, body });
  } catch (e) {
    throw new ApiError(t('The manager cannot be reached ({path}). Is it still running?', { path }));
  }
  return envelopeOf(path, res, acceptCodes);
}
