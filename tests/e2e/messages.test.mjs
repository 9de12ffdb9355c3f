// The translation tables: every message gives its text in every translated language, and keeps
// the placeholders of its English wording, so that no language shows a text with a value missing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MESSAGE_SOURCES, MESSAGES, TRANSLATED_LANGS } from '../../views/static/js/messages.js';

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
