// What every page of the tour shares (the program pages, the comparison pages, the index and the
// workbench): the reader's choices kept in localStorage where the browser allows it, and the
// switches of the language, the presenter view and the English glosses. The page's own script
// listens on document: "tour:lang" (detail.lang) once the language is set, "tour:present"
// (detail.on) once the presenter view is turned on or off, and "tour:select" (detail.row, the
// row's place among the page's rows, -1 for none; detail.item, the row) once the reader has
// selected a row, which the memory panel follows. Plain script, no modules, so that it runs
// from file:// as well as from a server.
var tourPage = (function () {
  "use strict";
  var languages = ["en", "ja"], lang = "en", options = {}, selection = {row: -1, item: null};

  // A choice kept from page to page; null where none was made or the browser keeps none.
  function stored(key) {
    try { return window.localStorage.getItem(key); } catch (err) { return null; }
  }
  // A choice kept, where the browser allows it.
  function store(key, value) {
    try { window.localStorage.setItem(key, value); } catch (err) { /* private mode: not remembered */ }
  }
  // The language a page opens in: ?lang=ja or ?lang=en, else the last one chosen, else the
  // browser's (Japanese where the page has it).
  function opening(offered) {
    var asked = new URLSearchParams(window.location.search).get("lang");
    if (offered.indexOf(asked) >= 0) store("tour.lang", asked);
    else asked = stored("tour.lang");
    if (offered.indexOf(asked) >= 0) return asked;
    return /^ja\b/i.test(navigator.language || "") && offered.indexOf("ja") >= 0 ? "ja" : offered[0];
  }
  // The presenter view, kept from page to page as the language is: ?view=present, else the
  // last choice on any page (the button or F on a program page, a comparison or the index).
  var opened = new URLSearchParams(window.location.search);   // before address() rewrites it
  // Whether the page opens in the presenter view.
  function presenting() {
    if (opened.get("view") === "present") store("tour.present", "on");
    return stored("tour.present") === "on";
  }
  // The English glosses: as last chosen, else shown on an English page and hidden on a Japanese one.
  function glossesShown(shown) {
    var chosen = stored("tour.glosses");
    return chosen ? chosen !== "hidden" : shown !== "ja";
  }
  // The page's address follows what is shown: the selection (#o5, #g3, #s42, #r3; hash null:
  // as it is), the language and the presenter view, so that a copied link opens the same view.
  function address(hash) {
    if (options.address === false || !window.history || !window.history.replaceState) return;
    var params = new URLSearchParams(window.location.search);
    params.set("lang", document.documentElement.lang || "en");
    if (document.body.classList.contains("present")) params.set("view", "present");
    else params.delete("view");
    var next = window.location.pathname + "?" + params.toString() + (hash == null ? window.location.hash : hash);
    try { window.history.replaceState(null, "", next); } catch (err) { /* a file:// page may refuse: kept as it is */ }
  }

  // Tells the page's scripts what changed: "tour:" + name, with its detail.
  function announce(name, detail) {
    document.dispatchEvent(new CustomEvent("tour:" + name, {detail: detail}));
  }
  // Each element's attribute in the language shown, from its data-ATTRIBUTE-LANG.
  function relabel(next) {
    ["aria-label", "title"].forEach(function (attribute) {
      var found = document.querySelectorAll("[data-" + attribute + "-" + next + "]");
      for (var i = 0; i < found.length; i++) {
        found[i].setAttribute(attribute, found[i].getAttribute("data-" + attribute + "-" + next));
      }
    });
  }
  // The language shown: the page's words, its switch, its glosses, its address; remembered if chosen.
  function setLanguage(next, remember) {
    lang = next;
    // set only where it changes: setting it restyles every element of the page, the same value too
    if (document.documentElement.lang !== next) document.documentElement.lang = next;
    if (remember) store("tour.lang", next);
    relabel(next);
    Array.prototype.forEach.call(document.querySelectorAll("[data-set-lang]"), function (button) {
      button.setAttribute("aria-pressed", String(button.getAttribute("data-set-lang") === next));
    });
    if (document.getElementById("glosses")) setGlosses(glossesShown(next), false);
    announce("lang", {lang: next});
    if (document.body) address(null);
  }
  // The presenter view on or off, kept for the pages opened next.
  function setPresenting(on) {
    document.body.classList.toggle("present", on);
    var button = document.getElementById("present");
    if (button) button.setAttribute("aria-pressed", String(on));
    store("tour.present", on ? "on" : "off");
    address(null);
    announce("present", {on: on});
  }
  // The presenter view turned on if off, off if on.
  function togglePresenting() { setPresenting(!document.body.classList.contains("present")); }
  // The English glosses of the program's Japanese output shown or hidden; remembered if chosen.
  function setGlosses(on, remember) {
    document.body.classList.toggle("no-gloss", !on);
    document.getElementById("glosses").setAttribute("aria-pressed", String(on));
    if (remember) store("tour.glosses", on ? "shown" : "hidden");
  }

  // Whether a key goes to what the reader is typing in.
  function typing(target) {
    return target && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName));
  }
  // The buttons of the language, the presenter view and the glosses, and F for the presenter view.
  function wire() {
    Array.prototype.forEach.call(document.querySelectorAll("[data-set-lang]"), function (button) {
      button.hidden = languages.indexOf(button.getAttribute("data-set-lang")) < 0;
      button.addEventListener("click", function () { setLanguage(button.getAttribute("data-set-lang"), true); });
    });
    var present = document.getElementById("present"), glosses = document.getElementById("glosses");
    if (glosses) {
      glosses.addEventListener("click", function () { setGlosses(document.body.classList.contains("no-gloss"), true); });
    }
    if (!present) return;
    present.addEventListener("click", togglePresenting);
    document.addEventListener("keydown", function (event) {
      if (event.altKey || event.ctrlKey || event.metaKey || typing(event.target)) return;
      if (event.key !== "f" && event.key !== "F") return;
      togglePresenting();
      event.preventDefault();
    });
  }
  // Called once by the page's script, its listeners added: the switches wired, the language the
  // page opens in set and the presenter view as last chosen. settings.languages: those the page
  // has (English and Japanese by default); settings.address false: the address is left as it is.
  function start(settings) {
    options = settings || {};
    languages = options.languages || languages;
    lang = opening(languages);
    wire();
    setLanguage(lang, false);
    if (presenting()) setPresenting(true);
  }
  // The reader selected a row (row -1, item null: none is selected now).
  function select(row, item) {
    selection = {row: row, item: item};
    announce("select", selection);
  }

  return {
    start: start, lang: function () { return lang; }, setPresenting: setPresenting, typing: typing,
    select: select, selection: function () { return selection; }, address: address, stored: stored, store: store
  };
})();
