// The tour's pages: select an output line, or a row of an event or a call that wrote
// nothing, to see who wrote it and what caused it; predict mode hides the output and
// reveals it one line at a time; the presenter view is for a classroom's projector.
// Every word comes from the page (explain.py wrote it in each language); this script
// only chooses which language shows. Plain script, no modules, so that it runs from
// file:// as well as from a server.
(function () {
  "use strict";
  var LANGUAGES = ["en", "ja"];
  var uiElement = document.getElementById("tour-ui");
  var ui = uiElement ? JSON.parse(uiElement.textContent) : {en: {}, ja: {}};

  var stored = tourPrefs.stored, store = tourPrefs.store;
  var lang = tourPrefs.language(LANGUAGES);

  // A word of the pages in the current language, its {names} filled.
  function words(key, values) {
    var text = (ui[lang] && ui[lang][key]) || (ui.en && ui.en[key]) || "";
    return text.replace(/\{(\w+)\}/g, function (whole, name) {
      return values && Object.prototype.hasOwnProperty.call(values, name) ? values[name] : whole;
    });
  }

  var languageChanged = [];
  function setLanguage(next, remember) {
    lang = next;
    document.documentElement.lang = next;
    if (remember) store("tour.lang", next);
    ["aria-label", "title"].forEach(function (attribute) {
      var found = document.querySelectorAll("[data-" + attribute + "-" + next + "]");
      for (var i = 0; i < found.length; i++) {
        found[i].setAttribute(attribute, found[i].getAttribute("data-" + attribute + "-" + next));
      }
    });
    var switches = document.querySelectorAll("[data-set-lang]");
    for (var k = 0; k < switches.length; k++) {
      switches[k].setAttribute("aria-pressed", String(switches[k].getAttribute("data-set-lang") === next));
    }
    languageChanged.forEach(function (changed) { changed(); });
    if (document.body) tourPrefs.address(null);
  }
  Array.prototype.forEach.call(document.querySelectorAll("[data-set-lang]"), function (button) {
    button.addEventListener("click", function () { setLanguage(button.getAttribute("data-set-lang"), true); });
  });

  var dataElement = document.getElementById("tour-data");
  if (!dataElement) {
    languageChanged.push(function () { document.title = words("index_title"); });
    setLanguage(lang, false);
    // The index keeps the presenter view too, so that the lessons opened from it are in it.
    var presentButton = document.getElementById("present");
    var presentIndex = function (on) {
      document.body.classList.toggle("present", on);
      if (presentButton) presentButton.setAttribute("aria-pressed", String(on));
      tourPrefs.rememberPresenting(on);
      tourPrefs.address(null);
    };
    if (presentButton) {
      presentButton.addEventListener("click", function () { presentIndex(!document.body.classList.contains("present")); });
    }
    document.addEventListener("keydown", function (event) {
      if (event.altKey || event.ctrlKey || event.metaKey || typing(event.target)) return;
      if (event.key !== "f" && event.key !== "F") return;
      presentIndex(!document.body.classList.contains("present"));
      event.preventDefault();
    });
    if (tourPrefs.presenting()) presentIndex(true);
    return;
  }
  var data = JSON.parse(dataElement.textContent);
  var list = document.getElementById("output");
  var items = Array.prototype.slice.call(list.children);   // output lines and the rows between them
  var rows = items.filter(function (item) { return item.classList.contains("out"); });
  var gaps = items.filter(function (item) { return item.classList.contains("gap"); });
  var laneParts = Array.prototype.slice.call(document.querySelectorAll(".cell.head, .lane-key li[data-before]"));
  var explain = document.getElementById("explain");
  var sticky = explain.parentNode;
  var source = document.getElementById("src");
  var status = document.getElementById("predict-status");
  var buttons = {
    explore: document.getElementById("mode-explore"),
    predict: document.getElementById("mode-predict"),
    next: document.getElementById("next-line"),
    restart: document.getElementById("restart"),
    present: document.getElementById("present"),
    glosses: document.getElementById("glosses")
  };
  var selected = null;
  var predicting = false;
  var revealed = 0;

  function lineOf(item) { return Number(item.getAttribute("data-i")); }
  function entry(item) {
    return item.classList.contains("out") ? data.lines[lineOf(item)] : data.gaps[Number(item.getAttribute("data-g"))];
  }
  // Repeated lines are folded, so the rows shown are not one per line: a line's place among them.
  function placeOf(line) {
    var low = 0, high = rows.length;
    while (low < high) {
      var mid = (low + high) >> 1;
      if (lineOf(rows[mid]) < line) low = mid + 1; else high = mid;
    }
    return low;
  }
  var lineCount = rows.length ? lineOf(rows[rows.length - 1]) + 1 : 0;   // the last line is never folded
  function before(item) { return Math.min(placeOf(Number(item.getAttribute("data-before"))), rows.length - 1); }
  // The row that shows output line n: its own, else the fold that holds it.
  function rowOfLine(n) {
    return document.getElementById("o" + n) || gaps.filter(function (gap) {
      return Number(gap.getAttribute("data-first")) <= n && n <= Number(gap.getAttribute("data-last"));
    })[0];
  }
  function selectable(item) {
    return !predicting || !item.classList.contains("veiled");
  }

  function clearHighlights() {
    var lit = source.querySelectorAll(".ln.hl0, .ln.hl1, .ln.hl2");
    for (var i = 0; i < lit.length; i++) {
      lit[i].classList.remove("hl0", "hl1", "hl2");
      lit[i].removeAttribute("aria-current");
    }
  }
  function clearCaused() {
    items.forEach(function (item) { item.classList.remove("caused"); });
  }

  // Scroll the source pane, not the page, to show the whole call chain if it fits,
  // else at least the innermost line.
  function showInSource(lit, innermost) {
    if (source.scrollHeight <= source.clientHeight) return;
    var base = source.offsetTop;
    var top = Infinity, bottom = -Infinity;
    lit.forEach(function (element) {
      top = Math.min(top, element.offsetTop - base);
      bottom = Math.max(bottom, element.offsetTop - base + element.offsetHeight);
    });
    // Only the part of the pane inside the window counts as in view.
    var view = Math.min(source.clientHeight,
                        window.innerHeight - Math.max(0, source.getBoundingClientRect().top));
    if (view < 40) view = source.clientHeight;
    if (bottom - top > view) {
      top = innermost.offsetTop - base;
      bottom = top + innermost.offsetHeight;
    }
    if (top < source.scrollTop || bottom > source.scrollTop + view) {
      source.scrollTop = Math.max(0, top - (view - (bottom - top)) / 2);
    }
  }

  // The part of the window where a row can be seen: below the sticky explanation and
  // lane heads, above the sheet that holds the explanation on a phone.
  function visibleBand() {
    var top = 0, bottom = window.innerHeight;
    if (window.getComputedStyle(sticky).position === "sticky") {
      top = sticky.offsetHeight;   // where its bottom is once it sticks to the top of the window
    }
    if (window.getComputedStyle(explain).position === "fixed") {
      bottom = Math.min(bottom, explain.getBoundingClientRect().top);
    }
    return {top: top, bottom: bottom};
  }
  function keepInView(item) {
    var band = visibleBand();
    list.style.setProperty("--sticky-height", Math.ceil(band.top) + "px");
    list.style.setProperty("--sheet-height", Math.ceil(window.innerHeight - band.bottom) + "px");
    var box = item.getBoundingClientRect();
    if (box.top < band.top) {
      window.scrollBy(0, box.top - band.top - 4);
    } else if (box.bottom > band.bottom) {
      window.scrollBy(0, Math.min(box.bottom - band.bottom + 4, box.top - band.top - 4));
    }
  }

  function say(item) {
    var here = entry(item);
    var ref;
    if (item.classList.contains("out")) {
      ref = words("line_ref", {n: lineOf(item) + 1});
    } else {
      var next = Number(item.getAttribute("data-before"));
      ref = next < lineCount ? words("row_ref", {n: next + 1}) : words("row_ref_end");
    }
    var said = data.sentences[here.say];
    var sentence = said[lang] || said.en;
    if (!/^<p/.test(sentence)) sentence = '<p class="who">' + sentence + "</p>";
    explain.innerHTML = '<p class="line-ref"></p>' + sentence;
    explain.firstChild.textContent = ref;
  }

  function select(item, focus) {
    if (!item || !selectable(item)) return;
    document.body.classList.remove("stepping");   // a row chosen: the replay's step gives way
    tourPrefs.address("#" + item.id);
    if (selected) {
      selected.setAttribute("aria-selected", "false");
      selected.tabIndex = -1;
    }
    selected = item;
    document.body.classList.add("selecting");
    item.setAttribute("aria-selected", "true");
    item.tabIndex = 0;
    clearHighlights();
    var innermost = null, lit = [], hl = entry(item).hl;
    for (var i = hl.length - 1; i >= 0; i--) {
      var element = document.getElementById("L" + hl[i][0]);
      if (!element) continue;
      element.classList.add("hl" + hl[i][1]);
      element.setAttribute("aria-current", "true");   // the lit lines, for a screen reader
      lit.push(element);
      if (hl[i][1] === 0) innermost = element;
    }
    if (innermost) showInSource(lit, innermost);
    say(item);
    if (focus) {
      item.focus({preventScroll: true});
      keepInView(item);
      // What else follows the selection (the memory panel above the rows) may change the
      // sticky part's height once this handler is done: look again then.
      Promise.resolve().then(function () { if (selected === item) keepInView(item); });
    }
  }

  function shown() {
    return items.filter(function (item) { return selectable(item) && item.offsetParent !== null; });
  }

  function move(step) {
    var order = shown();
    if (!order.length) return;
    var at = selected ? order.indexOf(selected) : -1;
    if (step === "first") at = 0;
    else if (step === "last") at = order.length - 1;
    else if (at < 0) at = 0;
    else at = Math.max(0, Math.min(order.length - 1, at + step));
    clearCaused();
    select(order[at], true);
  }

  function updateVeils() {
    rows.forEach(function (row, i) {
      row.classList.toggle("veiled", predicting && i >= revealed);
    });
    // A row of an event, a lane's letter and name show once the line after them does.
    gaps.concat(laneParts).forEach(function (item) {
      item.classList.toggle("veiled", predicting && before(item) >= revealed);
    });
    document.body.classList.toggle("all-shown", predicting && revealed >= rows.length);
    if (predicting) {
      status.textContent = revealed < rows.length
        ? words("predict_status", {shown: revealed, total: rows.length})
        : words("predict_done", {total: rows.length});
    }
  }

  function reveal() {
    if (!predicting || revealed >= rows.length) return;
    revealed += 1;
    updateVeils();
    select(rows[revealed - 1], true);
  }

  function setMode(predict) {
    predicting = predict;
    document.body.classList.toggle("predict", predict);
    buttons.explore.setAttribute("aria-pressed", String(!predict));
    buttons.predict.setAttribute("aria-pressed", String(predict));
    revealed = 0;
    if (selected) {
      selected.setAttribute("aria-selected", "false");
      selected.tabIndex = -1;
      selected = null;
    }
    clearHighlights();
    clearCaused();
    intro();
    updateVeils();
    var first = shown()[0] || rows[0];
    if (first) first.tabIndex = 0;
    list.focus();
  }

  function intro() {
    explain.innerHTML = '<p class="who"></p>';
    explain.firstChild.textContent = words(predicting ? "predict_intro" : "intro");
  }

  function setPresenting(on) {
    document.body.classList.toggle("present", on);
    tourPrefs.rememberPresenting(on);
    tourPrefs.address(null);
    var legend = document.querySelector("details.legend");
    if (legend) legend.open = !on;   // the projector's room goes to the rows; the legend opens on a click
    buttons.present.setAttribute("aria-pressed", String(on));
    if (selected) keepInView(selected);
  }

  function setGlosses(on, remember) {
    document.body.classList.toggle("no-gloss", !on);
    buttons.glosses.setAttribute("aria-pressed", String(on));
    if (remember) store("tour.glosses", on ? "shown" : "hidden");
  }

  items.forEach(function (item) {
    item.addEventListener("click", function () {
      clearCaused();
      if (predicting && item === rows[revealed]) reveal();  // a tap on the next hidden line shows it
      else select(item, true);
    });
  });
  if (items.length) items[0].tabIndex = 0;
  // An event's mark tells what happened when the pointer rests on it.
  list.addEventListener("mouseover", function (event) {
    var mark = event.target.closest && event.target.closest(".mk[data-e]");
    if (!mark) return;
    var said = data.sentences[data.marks[Number(mark.getAttribute("data-e"))]];
    mark.title = said[lang] || said.en;
  });
  list.tabIndex = -1;
  if (window.ResizeObserver) {
    new ResizeObserver(function () {
      if (selected && document.activeElement === selected) keepInView(selected);
    }).observe(sticky);
  }

  // A click on a source line selects what it caused: the output lines it wrote and the
  // events and calls it made, marked; the first of them selected.
  source.addEventListener("click", function (event) {
    var line = event.target.closest && event.target.closest(".ln");
    if (!line || event.target.closest("a")) return;
    var n = Number(line.id.slice(1));
    var caused = shown().filter(function (item) {
      return entry(item).hl.some(function (hl) { return hl[0] === n && hl[1] === 0; });
    });
    if (!caused.length) return;
    clearCaused();
    caused.forEach(function (item) { item.classList.add("caused"); });
    select(caused[0], true);
    if (caused.length > 1) {
      var note = document.createElement("p");
      note.className = "chain";
      note.textContent = words("caused", {line: n, count: caused.length});
      explain.appendChild(note);
    }
  });

  list.addEventListener("focusin", function (event) {
    // Tabbing into the list selects the row that takes the focus.
    var item = event.target;
    if (items.indexOf(item) >= 0 && item !== selected && selectable(item)) select(item, false);
  });

  function typing(target) {
    return target && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName));
  }

  document.addEventListener("keydown", function (event) {
    if (event.altKey || event.ctrlKey || event.metaKey || typing(event.target)) return;
    var target = event.target;
    var onButton = target && (target.tagName === "BUTTON" || target.tagName === "SUMMARY");
    var inSource = target === source;   // the arrows scroll the source pane when it has the focus
    var key = event.key;
    if (target && target.classList && target.classList.contains("step-slider") && /^Arrow|^Page|^Home$|^End$/.test(key)) {
      return;   // the slider moves through the steps itself
    }
    if (key === "ArrowDown" && !inSource) {
      if (predicting && (revealed === 0 || selected === rows[revealed - 1])) reveal();
      else move(1);
    } else if (key === "ArrowUp" && !inSource) {
      move(-1);
    } else if (key === "Home" && !inSource) {
      move("first");
    } else if (key === "End" && !inSource) {
      move("last");
    } else if (key === "p" || key === "P") {
      setMode(!predicting);
    } else if (key === "f" || key === "F") {
      setPresenting(!document.body.classList.contains("present"));
    } else if (key === "PageDown" || key === "ArrowRight" || (key === " " && !onButton)) {
      // a presenter's clicker: the next step of the replay, else the next line to reveal, else the next row
      if (window.tourReplay && window.tourReplay.active()) window.tourReplay.go("next");
      else if (predicting) reveal();
      else move(1);
    } else if (key === "PageUp" || key === "ArrowLeft") {
      if (window.tourReplay && window.tourReplay.active()) window.tourReplay.go("prev");
      else move(-1);
    } else if (key === "[" || key === "]") {
      // the previous or the next lesson, as the pager's links go
      var lesson = document.querySelector('.pager a[rel="' + (key === "[" ? "prev" : "next") + '"]');
      if (!lesson) return;
      lesson.click();
    } else if (predicting && ((key === "Enter" && !onButton) || key === "n")) {
      reveal();
    } else if (predicting && (key === "r" || key === "R")) {
      setMode(true);
    } else if (predicting && key === "Escape") {
      setMode(false);
    } else {
      return;
    }
    event.preventDefault();
  });

  buttons.explore.addEventListener("click", function () { setMode(false); });
  buttons.predict.addEventListener("click", function () { setMode(true); });
  buttons.next.addEventListener("click", reveal);
  buttons.restart.addEventListener("click", function () { setMode(true); });
  buttons.present.addEventListener("click", function () {
    setPresenting(!document.body.classList.contains("present"));
  });
  buttons.glosses.addEventListener("click", function () {
    setGlosses(document.body.classList.contains("no-gloss"), true);
  });

  languageChanged.push(function () {
    document.title = data.program + " — " + words("tour");
    if (selected) say(selected);
    else intro();
    updateVeils();
  });
  setLanguage(lang, false);
  setGlosses(stored("tour.glosses") !== "hidden", false);
  if (tourPrefs.presenting()) setPresenting(true);

  // A link such as dtor_trace.html#o3 opens with that line selected (#g2: the third row between lines).
  var match = /^#([og])(\d+)$/.exec(window.location.hash);
  var linked = match && (match[1] === "o" ? rowOfLine(Number(match[2])) : document.getElementById(match[0].slice(1)));
  if (linked) select(linked, true);
})();

// Served by the workbench (tour/tour --serve), a lesson's page links to it: the page asks the
// server beside it, and only over http, so that a page opened from disk asks nothing.
(function () {
  "use strict";
  var open = document.getElementById("workbench-open"), dataElement = document.getElementById("tour-data");
  if (!open || !dataElement || !/^https?:$/.test(window.location.protocol) || window.top !== window || !window.fetch) return;
  var program = JSON.parse(dataElement.textContent).program;
  fetch("../alive", {cache: "no-store"}).then(function (response) { return response.ok ? response.json() : null; })
    .then(function (answer) {
      if (!answer || !answer.workbench) return;
      document.getElementById("workbench-link").href = "../?lesson=" + encodeURIComponent(program);
      open.hidden = false;
    }).catch(function () { /* no workbench: no link */ });
})();
