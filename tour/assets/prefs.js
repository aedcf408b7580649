// What the reader chose, shared by the program pages and the comparison pages: kept in
// localStorage where the browser allows it, and the language a page opens in: ?lang=ja or
// ?lang=en, else the last one chosen, else the browser's (Japanese where the page has it).
var tourPrefs = (function () {
  "use strict";
  function stored(key) {
    try { return window.localStorage.getItem(key); } catch (err) { return null; }
  }
  function store(key, value) {
    try { window.localStorage.setItem(key, value); } catch (err) { /* private mode: not remembered */ }
  }
  function language(languages) {
    var lang = new URLSearchParams(window.location.search).get("lang");
    if (languages.indexOf(lang) >= 0) store("tour.lang", lang);
    else lang = stored("tour.lang");
    if (languages.indexOf(lang) >= 0) return lang;
    return /^ja\b/i.test(navigator.language || "") && languages.indexOf("ja") >= 0 ? "ja" : languages[0];
  }
  return {stored: stored, store: store, language: language};
})();
