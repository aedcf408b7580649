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
  // The presenter view, kept from page to page as the language is: ?view=present, else the
  // last choice on any page (the button or F on a program page, a comparison or the index).
  var opened = new URLSearchParams(window.location.search);   // before address() rewrites it
  function presenting() {
    if (opened.get("view") === "present") store("tour.present", "on");
    return stored("tour.present") === "on";
  }
  function rememberPresenting(on) { store("tour.present", on ? "on" : "off"); }
  // The English glosses: as last chosen, else shown on an English page and hidden on a Japanese one.
  function glossesShown(lang) {
    var chosen = stored("tour.glosses");
    return chosen ? chosen !== "hidden" : lang !== "ja";
  }
  // The page's address follows what is shown: the selection (#o5, #g3, #s42, #r3; hash null:
  // as it is), the language and the presenter view, so that a copied link opens the same view.
  function address(hash) {
    if (!window.history || !window.history.replaceState) return;
    var params = new URLSearchParams(window.location.search);
    params.set("lang", document.documentElement.lang || "en");
    if (document.body.classList.contains("present")) params.set("view", "present");
    else params.delete("view");
    var next = window.location.pathname + "?" + params.toString() + (hash == null ? window.location.hash : hash);
    try { window.history.replaceState(null, "", next); } catch (err) { /* a file:// page may refuse: kept as it is */ }
  }
  return {stored: stored, store: store, language: language, address: address,
          presenting: presenting, rememberPresenting: rememberPresenting, glossesShown: glossesShown};
})();
