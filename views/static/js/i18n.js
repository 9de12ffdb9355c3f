// The interface languages: the five of the port table's column titles. Texts are looked up by
// their English wording; a text without a translation is shown in English.
import { MESSAGES } from './messages.js';

export const LANGS = [
  ['en', 'English'],
  ['zh-tw', '繁體中文'],
  ['fr', 'Français'],
  ['vi', 'Tiếng Việt'],
  ['es', 'Español'],
];
const KEY = 'vostek.lang';
const listeners = [];

function stored() {
  const v = localStorage.getItem(KEY);
  return LANGS.some(([c]) => c === v) ? v : 'en';
}

let lang = stored();

export function getLang() { return lang; }

export function setLang(code) {
  if (!LANGS.some(([c]) => c === code) || code === lang) return;
  lang = code;
  localStorage.setItem(KEY, code);
  for (const fn of listeners) fn(code);
}

export function onLangChange(fn) { listeners.push(fn); }

export function t(key, params) {
  const table = MESSAGES[lang];
  let s = (table && table[key]) || key;
  if (params) s = s.replace(/\{(\w+)\}/g, (m, k) => (k in params ? String(params[k]) : m));
  return s;
}

// A text about a count: the wording for one when n is 1, the other otherwise; {n} is filled in.
export function tn(n, one, other, params) {
  return t(Number(n) === 1 ? one : other, { ...params, n });
}
