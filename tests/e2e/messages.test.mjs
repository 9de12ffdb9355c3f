// The translation tables: every message gives its text in every translated language, and keeps
// the placeholders of its English wording, so that no language shows a text with a value missing.
// The tables are checked against the interface's code: a text the code shows that no table
// holds would show in English whatever the language.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { MESSAGE_SOURCES, MESSAGES, TRANSLATED_LANGS } from '../../views/static/js/messages.js';

const JS_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../views/static/js');
// Tables and the help page's own texts are data, not texts shown through t().
const DATA_FILES = /^(messages.*|help_texts)\.js$/;

function sourceFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap(e => {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) return sourceFiles(p);
    return e.name.endsWith('.js') && !DATA_FILES.test(e.name) ? [p] : [];
  });
}

// A quoted JavaScript string as written in the code ('…', "…" or `…` without ${}).
const LITERAL = String.raw`('(?:\\.|[^'\\\n])*'|"(?:\\.|[^"\\\n])*"|\`(?:\\.|[^\`\\$])*\`)`;
const literalValue = lit => new Function(`return ${lit};`)();

// The texts the code shows through the translation lookup: t('…'), both wordings of
// tn(n, '…', '…'), and the titles, labels and groups of the tables of columns, fields and pages
// that the code passes to t() by name.
export function shownTexts(src) {
  const found = [];
  const patterns = [
    new RegExp(String.raw`\bt\(\s*` + LITERAL, 'g'),
    new RegExp(String.raw`\btn\([^,()]*(?:\([^()]*\))?[^,()]*,\s*` + LITERAL + String.raw`\s*,\s*` + LITERAL, 'g'),
    new RegExp(String.raw`\b(?:title|label|group):\s*` + LITERAL, 'g'),
  ];
  for (const re of patterns) {
    for (const m of src.matchAll(re)) for (const lit of m.slice(1)) if (lit) found.push(literalValue(lit));
  }
  return found;
}

const placeholders = s => [...s.matchAll(/\{(\w+)\}/g)].map(m => m[1]).sort();

test('every message has a text with the same placeholders in each translated language', () => {
  for (const source of MESSAGE_SOURCES) {
    for (const [key, byLang] of Object.entries(source)) {
      assert.deepEqual(Object.keys(byLang).sort(), [...TRANSLATED_LANGS].sort(), key);
      for (const [lang, text] of Object.entries(byLang)) {
        assert.ok(typeof text === 'string' && text.trim() !== '', `${lang}: ${key}`);
        assert.deepEqual(placeholders(text), placeholders(key), `${lang}: ${key}`);
      }
    }
  }
});

test('every text the interface shows through t() has a message in every translated language', () => {
  const missing = [];
  for (const file of sourceFiles(JS_DIR)) {
    for (const key of shownTexts(readFileSync(file, 'utf8'))) {
      const lacking = TRANSLATED_LANGS.filter(lang => !(key in MESSAGES[lang]));
      if (lacking.length) missing.push(`${path.relative(JS_DIR, file)}: ${JSON.stringify(key)} (${lacking.join(', ')})`);
    }
  }
  assert.deepEqual([...new Set(missing)], [], 'texts without a translation');
});

test('the search for shown texts finds every form the code uses', () => {
  const src = [
    "t('Plain {n}', { n })", 't("Double")', 't(`Back`)', "t('It\\'s')",
    "tn(list.length, '1 port', '{n} ports', { open })", "tn(Number(x), 'one', 'many')",
    "{ key: 'use_time', title: 'Time', width: '1fr' }", "{ label: 'Records to keep' }", "group: 'Ports'",
    "const x = 'not shown'; call('/api/t')",
  ].join('\n');
  assert.deepEqual(shownTexts(src).sort(),
    ["Back", "Double", "It's", "Plain {n}", "1 port", "{n} ports", "one", "many", "Time", "Records to keep", "Ports"].sort());
});

test('no message is given twice and a lookup finds the text of its own key', () => {
  const keys = MESSAGE_SOURCES.flatMap(source => Object.keys(source));
  assert.equal(new Set(keys).size, keys.length);
  assert.equal(MESSAGES.fr['Ports'], 'Ports');
  assert.equal(MESSAGES['zh-tw']['Statistics'], '統計');
  assert.equal(MESSAGES.es['Show all {n} hosts'], 'Mostrar los {n} hosts');
  assert.equal(MESSAGES.vi['Trust'], 'Tin cậy');
});

test('the translated languages are the interface languages other than English', async () => {
  // i18n.js reads the chosen language when it is loaded.
  globalThis.localStorage = { getItem: () => null, setItem: () => {} };
  const { LANGS } = await import('../../views/static/js/i18n.js');
  assert.deepEqual(LANGS.map(([code]) => code).filter(code => code !== 'en'), TRANSLATED_LANGS);
});
