// The tour's pages: select an output line, or a row of an event or a call that wrote
// nothing, to see who wrote it and what caused it; predict mode hides the output and
// reveals it one line at a time; the presenter view is for a classroom's projector.
// Every word comes from the page (explain.py wrote it in each language); page.js
// chooses which language shows, and this script follows it. Plain script, no modules,
// so that it runs from file:// as well as from a server.
(function () {
  "use strict";
  var uiElement = document.getElementById("tour-ui");
  var ui = uiElement ? JSON.parse(uiElement.textContent) : {en: {}, ja: {}};
  var lang = "en";   // the language shown, as page.js announces it

  // A word of the pages in the current language, its {names} filled.
  function words(key, values) {
    var text = (ui[lang] && ui[lang][key]) || (ui.en && ui.en[key]) || "";
    return text.replace(/\{(\w+)\}/g, function (whole, name) {
      return values && Object.prototype.hasOwnProperty.call(values, name) ? values[name] : whole;
    });
  }

  document.addEventListener("tour:lang", function (event) { lang = event.detail.lang; });

  var dataElement = document.getElementById("tour-data");
  if (!dataElement) {
    // The index: its title in the language shown; it keeps the presenter view too (page.js), so
    // that the lessons opened from it are in it.
    document.addEventListener("tour:lang", function () { document.title = words("index_title"); });
    tourPage.start();
    return;
  }
  var data = JSON.parse(dataElement.textContent);
  var list = document.getElementById("output");
  var items = Array.prototype.slice.call(list.children);   // output lines and the rows between them
  var rows = items.filter(function (item) { return item.classList.contains("out"); });
  var gaps = items.filter(function (item) { return item.classList.contains("gap"); });
  var laneParts = Array.prototype.slice.call(document.querySelectorAll(".cell.head, .lane-key li[data-before]"));
  var explain = document.getElementById("explain");
  var sticky = explain.closest(".sticky") || explain.parentNode;
  var source = document.getElementById("src");
  var status = document.getElementById("predict-status");
  var buttons = {
    explore: document.getElementById("mode-explore"),
    predict: document.getElementById("mode-predict"),
    next: document.getElementById("next-line"),
    restart: document.getElementById("restart")
  };
  var selected = null;
  var predicting = false;
  var revealed = 0;

  // The output line a row shows.
  function lineOf(item) { return Number(item.getAttribute("data-i")); }
  // A row's data: an output line's, else a row between the lines'.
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
  // Whether a row can be selected: in predict mode, only a line already revealed.
  function selectable(item) {
    return !predicting || !item.classList.contains("veiled");
  }

  // No source line lit.
  function clearHighlights() {
    var lit = source.querySelectorAll(".ln.hl0, .ln.hl1, .ln.hl2");
    for (var i = 0; i < lit.length; i++) {
      lit[i].classList.remove("hl0", "hl1", "hl2");
      lit[i].removeAttribute("aria-current");
    }
  }
  // No row marked as caused by a source line.
  function clearCaused() {
    items.forEach(function (item) { item.classList.remove("caused"); });
  }

  // Scroll the source pane, not the page, by no more than it takes to show the whole call chain if it
  // fits, else at least the innermost line: a line already in view keeps its place.
  function showInSource(lit, innermost) {
    if (source.scrollHeight <= source.clientHeight) return;
    var base = source.getBoundingClientRect().top - source.scrollTop;
    var span = function (elements) {
      var top = Infinity, bottom = -Infinity;
      elements.forEach(function (element) {
        var box = element.getBoundingClientRect();
        top = Math.min(top, box.top - base);
        bottom = Math.max(bottom, box.bottom - base);
      });
      return {top: top, bottom: bottom};
    };
    // Only the part of the pane inside the window counts as in view.
    var pane = source.getBoundingClientRect();
    var view = Math.min(source.clientHeight, window.innerHeight - Math.max(0, pane.top),
                        pane.bottom - Math.max(0, pane.top));
    if (view < 40) view = source.clientHeight;
    var hidden = Math.max(0, -pane.top);   // the pane's top above the window
    var want = span(lit), margin = 8;
    if (want.bottom - want.top > view - 2 * margin) want = span([innermost]);
    var first = source.scrollTop + hidden, last = first + view;
    if (want.top - margin < first) source.scrollTop = Math.max(0, want.top - margin - hidden);
    else if (want.bottom + margin > last) source.scrollTop = want.bottom + margin - view - hidden;
  }

  // The strip beside the source: each lit line's number (a link to it) and its code, outermost caller
  // first, so that the callers show even where the pane holds only the innermost line.
  var strip = document.getElementById("lit-lines");
  function showStrip(hl) {
    if (!strip) return;
    strip.textContent = "";
    for (var i = hl.length - 1; i >= 0; i--) {
      var line = document.getElementById("L" + hl[i][0]);
      if (!line) continue;
      var item = document.createElement("li");
      item.className = "hl" + hl[i][1] + (line.classList.contains("veil-comment") ? " veil-comment" : "");
      var link = document.createElement("a");
      link.href = "#L" + hl[i][0];
      link.textContent = hl[i][0];
      item.appendChild(link);
      item.appendChild(line.querySelector(".lc").cloneNode(true));
      strip.appendChild(item);
    }
    strip.hidden = !strip.firstChild;
  }

  // The part of the window where a row can be seen: below the sticky explanation and
  // lane heads, above the sheet that holds the explanation on a phone.
  function visibleBand() {
    var top = 0, bottom = window.innerHeight;
    if (window.getComputedStyle(sticky).position === "sticky") {
      top = sticky.offsetHeight;   // where its bottom is once it sticks to the top of the window
    }
    var bar = document.querySelector(".predict-bar");   // fixed at the top on a phone in predict mode
    if (bar && window.getComputedStyle(bar).position === "fixed") top = Math.max(top, bar.getBoundingClientRect().bottom);
    var sheetBox = document.getElementById("sheet") || explain;
    if (window.getComputedStyle(sheetBox).position === "fixed") {
      bottom = Math.min(bottom, sheetBox.getBoundingClientRect().top);
    }
    return {top: top, bottom: bottom};
  }
  // A length a stylesheet reads from an element set, only where it changes: setting it restyles every
  // row below the element, though the value be the same.
  function setLength(element, name, px) {
    var value = px + "px";
    if (element.style.getPropertyValue(name) !== value) element.style.setProperty(name, value);
  }

  // The row scrolled into the visible band, by no more than it takes.
  function keepInView(item) {
    var band = visibleBand();
    setLength(list, "--sticky-height", Math.ceil(band.top));
    setLength(list, "--sheet-height", Math.ceil(window.innerHeight - band.bottom));
    var box = item.getBoundingClientRect();
    if (box.top < band.top) {
      window.scrollBy(0, box.top - band.top - 4);
    } else if (box.bottom > band.bottom) {
      window.scrollBy(0, Math.min(box.bottom - band.bottom + 4, box.top - band.top - 4));
    }
  }

  // The explanation of a row, under the words that say which row it is.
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

  // A row selected: its lines lit, its explanation said, the row kept in view.
  function select(item, focus) {
    if (!item || !selectable(item)) return;
    var was = item.getBoundingClientRect().top;   // where the row was, to keep it there
    document.body.classList.remove("stepping");   // a row chosen: the replay's step gives way
    tourPage.address("#" + item.id);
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
    showStrip(hl);
    say(item);
    stay(item, was);
    toLesson();
    tourPage.select(items.indexOf(item), item);   // what follows the selection (the memory panel) shows it
    if (focus) {
      item.focus({preventScroll: true});
      keepInView(item);
    }
    fitColumns();
    if (innermost) showInSource(lit, innermost);
    // What else follows the selection (the memory panel above the rows) may change the sticky
    // part's height once this handler is done: look again then.
    Promise.resolve().then(function () {
      if (selected !== item) return;
      if (focus) keepInView(item);
      fitColumns();
      if (innermost) showInSource(lit, innermost);
    });
  }

  // The row chosen stays where it was on the screen, whatever the selection opened above it (the
  // explanation leaving the flow for the sheet on a phone, a panel appearing), as long as it was in view.
  function stay(item, was) {
    if (was < 0 || was > window.innerHeight) return;
    var moved = item.getBoundingClientRect().top - was;
    if (Math.abs(moved) >= 1) window.scrollBy(0, moved);
  }

  // The rows that can be selected and are shown.
  function shown() {
    return items.filter(function (item) { return selectable(item) && item.offsetParent !== null; });
  }

  // The selection moved by a step among the rows shown, or to the first or the last.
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

  // In predict mode, what is not yet revealed veiled, and the status of how much is.
  function updateVeils() {
    rows.forEach(function (row, i) {
      row.classList.toggle("veiled", predicting && i >= revealed);
    });
    // A row of an event, a lane's letter and name show once the line after them does.
    gaps.concat(laneParts).forEach(function (item) {
      item.classList.toggle("veiled", predicting && before(item) >= revealed);
    });
    // A comment that would tell what is still hidden waits for the lines its statement writes.
    (data.veils || []).forEach(function (veil) {
      var line = document.getElementById("L" + veil[0]);
      // (its last line's row shown: where that line is folded, the row after its fold)
      if (line) line.classList.toggle("veil-comment", predicting && revealed < placeOf(veil[1] - 1) + 1);
    });
    document.body.classList.toggle("all-shown", predicting && revealed >= rows.length);
    if (predicting) {
      status.textContent = revealed < rows.length
        ? words("predict_status", {shown: revealed, total: rows.length})
        : words("predict_done", {total: rows.length});
    }
  }

  // In predict mode, the next line revealed and selected.
  function reveal() {
    if (!predicting || revealed >= rows.length) return;
    revealed += 1;
    updateVeils();
    select(rows[revealed - 1], true);
    judge(revealed - 1);
  }

  // The student's guess of the line just revealed, compared with it: the same, or both with the part
  // between their common beginning and end marked.
  var guess = document.getElementById("guess");
  // A text as code with the part from `from` to `to` marked.
  function marked(text, from, to) {
    var out = document.createElement("code");
    out.appendChild(document.createTextNode(text.slice(0, from)));
    var mark = document.createElement("mark");
    mark.textContent = text.slice(from, to);
    if (to > from) out.appendChild(mark);
    out.appendChild(document.createTextNode(text.slice(to)));
    return out;
  }
  // The guess of line i compared with it, the result after the status.
  function judge(i) {
    if (!guess) return;
    var said = guess.value.trim();
    guess.value = "";
    if (!said) return;
    var actual = rows[i].querySelector(".ja").textContent.replace(/\u200b/g, "");
    var result = document.createElement("span");
    result.className = "guess-result";
    if (said === actual) {
      result.textContent = " " + words("guess_same", {n: i + 1});
    } else {
      var start = 0;
      while (start < said.length && start < actual.length && said[start] === actual[start]) start++;
      var end = 0;
      while (end < said.length - start && end < actual.length - start &&
             said[said.length - 1 - end] === actual[actual.length - 1 - end]) end++;
      result.classList.add("differs");
      result.appendChild(document.createTextNode(" " + words("guess_different", {n: i + 1}) + " "));
      [[words("guess_line"), actual], [words("guess_yours"), said]].forEach(function (pair) {
        var item = document.createElement("span");
        item.className = "guess-pair";
        item.appendChild(document.createTextNode(pair[0] + " "));
        item.appendChild(marked(pair[1], start, pair[1].length - end));
        result.appendChild(item);
      });
    }
    status.appendChild(result);
  }
  if (guess) {
    guess.addEventListener("keydown", function (event) {
      if (event.key !== "Enter") return;
      event.preventDefault();
      reveal();
      guess.focus();
    });
  }

  // Explore mode, or predict mode from its first line: nothing selected.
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
    showStrip([]);
    intro();
    updateVeils();
    var first = shown()[0] || rows[0];
    if (first) first.tabIndex = 0;
    list.focus();
    tourPage.select(-1, null);   // a mode begins afresh: nothing selected
  }

  // The explanation's words before a row is selected.
  function intro() {
    explain.innerHTML = '<p class="who"></p>';
    var touch = window.matchMedia("(pointer: coarse), (max-width: 600px)").matches;
    explain.firstChild.textContent = words(predicting ? (touch ? "predict_intro_taps" : "predict_intro") : "intro");
  }

  // The projector's room, and a laptop's short screen, go to the rows; the legend opens on a click.
  function foldLegend(presenting) {
    var legend = document.querySelector("details.legend");
    if (legend) legend.open = !presenting && window.innerHeight > 850;
  }

  // The presenter view turned on or off (page.js): the legend, the panel's place, the rows in view.
  document.addEventListener("tour:present", function (event) {
    foldLegend(event.detail.on);
    place();
    if (event.detail.on) toLesson();
    fitColumns();
    if (selected) keepInView(selected);
  });

  // Where the memory panel and the strip of lit lines sit: on a phone, in the sheet's tabs; in the
  // presenter view on a wide screen, the panel in a column of its own; else the panel above the rows
  // and the strip above the source.
  var memoryPanel = document.getElementById("memory");
  var memoryHome = memoryPanel && memoryPanel.parentNode, memoryNext = memoryPanel && memoryPanel.nextSibling;
  var stripHome = strip && strip.parentNode, stripNext = strip && strip.nextSibling;
  var region = document.getElementById("mem-region");
  var sheet = document.getElementById("sheet");
  var sheetHome = sheet && sheet.parentNode, sheetNext = sheet && sheet.nextSibling;
  var tabs = sheet ? Array.prototype.slice.call(sheet.querySelectorAll('[role="tab"]')) : [];
  var phone = window.matchMedia("(max-width: 600px)"), wide = window.matchMedia("(min-width: 1000px)");
  // An element moved before `next` in `parent`, unless it is there.
  function put(element, parent, next) {
    if (element && parent && (element.parentNode !== parent || element.nextSibling !== next)) {
      parent.insertBefore(element, next);
    }
  }
  // The memory panel, the strip and the sheet put where the screen's size and the view want them.
  function place() {
    var onPhone = phone.matches;
    if (onPhone) {
      put(strip, sheet, null);
      put(memoryPanel, sheet, null);
    } else {
      put(strip, stripHome, stripNext);
      // On a projector the explanation and memory share a column, the rows keep theirs whole.
      var column = document.body.classList.contains("present") && wide.matches && region;
      put(sheet, column ? region : sheetHome, column ? region.firstChild : sheetNext);
      put(memoryPanel, column ? region : memoryHome, column ? null : memoryNext);
    }
    tabs.forEach(function (tab) {
      var panel = document.getElementById(tab.getAttribute("aria-controls"));
      if (!panel) return;
      if (onPhone) {
        panel.setAttribute("role", "tabpanel");
        panel.setAttribute("aria-labelledby", tab.id);
      } else if (panel.getAttribute("role") === "tabpanel") {
        panel.removeAttribute("role");
        panel.removeAttribute("aria-labelledby");
      }
    });
    fitColumns();
    if (window.tourMemoryPanel) window.tourMemoryPanel.redraw();
  }
  // The columns that stay in view (the source, and on a projector the explanation and memory) are as
  // tall as the part of the window below the page's header, once it has scrolled away all of it.
  var layout = document.querySelector("main.layout"), fitting = false;
  // The height above the layout, for the columns that stay in view.
  function fitColumns() {
    if (layout) setLength(layout, "--above", Math.max(0, Math.round(layout.getBoundingClientRect().top)));
  }
  window.addEventListener("scroll", function () {
    if (fitting) return;
    fitting = true;
    window.requestAnimationFrame(function () { fitting = false; fitColumns(); });
  }, {passive: true});
  // On a projector the toolbar gives way to the lesson: the page is kept scrolled past it, so that the
  // columns that stay in view have the window's whole height.
  function toLesson() {
    if (!document.body.classList.contains("present") || !wide.matches || !layout) return;
    var above = layout.getBoundingClientRect().top;
    if (above > 0) window.scrollBy(0, above);
  }
  // One tab of the phone's sheet shown.
  function showTab(name, focus) {
    if (!sheet) return;
    sheet.setAttribute("data-tab", name);
    tabs.forEach(function (tab) {
      var on = tab.getAttribute("data-tab") === name;
      tab.setAttribute("aria-selected", String(on));
      tab.tabIndex = on ? 0 : -1;
      if (on && focus) tab.focus();
    });
    if (name === "memory" && window.tourMemoryPanel) window.tourMemoryPanel.redraw();
  }
  tabs.forEach(function (tab, k) {
    tab.addEventListener("click", function () { showTab(tab.getAttribute("data-tab"), false); });
    tab.addEventListener("keydown", function (event) {
      var step = event.key === "ArrowRight" ? 1 : event.key === "ArrowLeft" ? -1 : 0;
      if (!step) return;
      showTab(tabs[(k + step + tabs.length) % tabs.length].getAttribute("data-tab"), true);
      event.preventDefault();
      event.stopPropagation();
    });
  });
  [phone, wide].forEach(function (query) {
    if (query.addEventListener) query.addEventListener("change", place);
    else if (query.addListener) query.addListener(place);
  });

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

  document.addEventListener("keydown", function (event) {
    if (event.altKey || event.ctrlKey || event.metaKey || tourPage.typing(event.target)) return;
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

  // Another language (page.js): the title, the explanation and the predict mode's status in it.
  document.addEventListener("tour:lang", function () {
    document.title = data.program + " — " + words("tour");
    if (selected) say(selected);
    else intro();
    updateVeils();
  });
  tourPage.start();
  if (!document.body.classList.contains("present")) {
    foldLegend(false);
    place();
  }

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
