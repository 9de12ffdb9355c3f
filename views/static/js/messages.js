// Translations of the interface texts, keyed by the English wording.
export const MESSAGES = {
  'zh-tw': {},
  fr: {},
  vi: {},
  es: {},
};
