// The memory panel: what memory held at the selected output line, event or call
// row (tour.js selects them), or at a step of the replay, drawn by memview.js. The
// data (memory_view.py) holds the trace's model of memory once; every word comes
// from its "words" (explain.py). Runs after tour.js: the panel follows the row
// tour.js selects, as page.js announces it ("tour:select"), and the language
// ("tour:lang").
(function () {
  "use strict";
  var dataElement = document.getElementById("memory-data");
  var panel = document.getElementById("memory");
  var list = document.getElementById("output");
  if (!dataElement || !panel || !list) return;
  var data = window.tourMemoryView.expand(JSON.parse(dataElement.textContent));
  var w = data.words.en;  // the words of the page's language (language())
  var rows = Array.prototype.slice.call(list.children);   // in the order of data.rows
  var lines = rows.filter(function (row) { return row.classList.contains("out"); });
  var body = panel.querySelector(".mem-body");
  var when = panel.querySelector(".mem-when");
  // A selected row is announced once, by the explanation above (#explain); a step of the
  // replay, which leaves the explanation as it is, by this header.
  when.removeAttribute("aria-live");
  var intro = body.innerHTML;
  var current = -1;       // the row shown, -1 for none
  var view = window.tourMemoryView(data);
  // A moment drawn in the words of the panel's language.
  function render(moment, previous) {
    view.words(w);
    return view.render(moment, previous);
  }
  // The arrows of the moment drawn, its boxes laid out.
  function draw() { view.draw(body); }
  var esc = window.tourMemoryView.text.esc, fill = window.tourMemoryView.text.fill;
  var code = window.tourMemoryView.text.code;

  // The language the page shows; the panel speaks it too, where explain.py has its words.
  function language() {
    var lang = tourPage.lang();
    return data.words[lang] ? lang : "en";
  }

  // The call chain of a step, innermost first: [call, line] of each frame.
  function chainOf(s) {
    var step = data.steps[s], out = [[step[1], step[0]]], call = step[1];
    while (call != null && data.call_info[call] && data.call_info[call][0] != null) {
      out.push([data.call_info[call][0], data.call_info[call][1]]);
      call = data.call_info[call][0];
    }
    return out;
  }
  // How deep in calls a step is (0: outside every call).
  function depthOf(s) { return data.steps[s][1] == null ? 0 : chainOf(s).length; }

  var bar = null, slider = null, status = null, strip = null, stepping = -1;
  // The output lines from `dimmed` on are dimmed (none: lines.length); the rows framed; the rows of each step.
  var dimmed = lines.length, framed = [], rowsOfStep = {};
  data.row_steps.forEach(function (s, k) { if (s != null) (rowsOfStep[s] = rowsOfStep[s] || []).push(k); });
  var source = document.getElementById("src");

  // The slider and the status of the step bar at step s.
  function mark(s) {
    if (slider) slider.value = String(s);
    if (status) status.textContent = fill(w.step_of, {n: s + 1, total: data.steps.length});
  }

  // How many of the lines shown come before output line n (repeated lines are folded).
  function shownOf(n) {
    var low = 0, high = lines.length;
    while (low < high) {
      var mid = (low + high) >> 1;
      if (Number(lines[mid].getAttribute("data-i")) < n) low = mid + 1; else high = mid;
    }
    return low;
  }

  // The memory after row k, the header saying which row it follows.
  function show(k) {
    var r = data.rows[k];
    if (!r) return idle();
    current = k;
    leaveSteps();
    when.removeAttribute("aria-live");
    w = data.words[language()];
    panel.setAttribute("data-words", language());
    var row = rows[k];
    var caption = "", html;
    if (row.classList.contains("out")) {
      when.textContent = fill(w.after_line, {n: Number(row.getAttribute("data-i")) + 1});
    } else {
      when.textContent = row.classList.contains("fold") ? w.after_fold
        : row.classList.contains("call") ? w.after_call : w.after_event;   // a call's row: at its entry
      var note = row.querySelector(".note");
      if (note) caption = '<p class="mem-event">' + note.innerHTML + "</p>";
    }
    when.textContent += w.when_join + w.since_row;
    if (r[0] == null) {
      body.innerHTML = caption + '<p class="mem-intro">' + esc(w.unknown) + "</p>";
    } else {
      body.innerHTML = caption + render(r[0], r[1]);
    }
    panel.classList.remove("idle");
    if (data.row_steps[k] != null) mark(data.row_steps[k]);
    stepping = data.row_steps[k] != null ? data.row_steps[k] : stepping;
    draw();
    outline(data.row_cells ? data.row_cells[k] : []);
  }

  // The boxes of the objects the row is about, outlined and scrolled into the panel's view: the whole
  // object where it fits, else the part of it the row names.
  function outline(cells) {
    var boxes = (cells || []).map(function (c) { return document.getElementById("mc" + c); })
      .filter(function (element) { return element; });
    boxes.forEach(function (element) { element.classList.add("mem-focus"); });
    if (boxes.length) reveal(boxes[0]);
  }
  // The nearest box around an element that scrolls.
  function scroller(element) {
    for (var at = element.parentElement; at && at !== document.body; at = at.parentElement) {
      var overflow = window.getComputedStyle(at).overflowY;
      if ((overflow === "auto" || overflow === "scroll") && at.scrollHeight > at.clientHeight) return at;
    }
    return null;
  }
  // An element scrolled into its scrolling box's view: its whole box where it fits.
  function reveal(element) {
    var pane = scroller(element);
    if (!pane) return;
    var whole = element;
    for (var at = element.parentElement; at && at !== pane; at = at.parentElement) {
      if (at.classList.contains("mem-box")) whole = at;
    }
    var view = pane.getBoundingClientRect(), top = Math.max(view.top, 0);
    var bottom = Math.min(view.bottom, window.innerHeight);
    var box = whole.getBoundingClientRect();
    if (box.height > bottom - top - 8) box = element.getBoundingClientRect();
    if (box.top < top + 4) pane.scrollTop -= top + 4 - box.top;
    else if (box.bottom > bottom - 4) pane.scrollTop += Math.min(box.bottom - bottom + 4, box.top - top - 4);
  }

  // The replay left: no line dimmed, no row framed.
  function leaveSteps() {
    document.body.classList.remove("stepping");
    for (var n = dimmed; n < lines.length; n++) lines[n].classList.remove("future");
    framed.forEach(function (k) { rows[k].classList.remove("in-step"); });
    dimmed = lines.length;
    framed = [];
  }

  // A step of the replay: the statement, its callers' lines, the memory once it has run, the output so far.
  function showStep(s, focusBar) {
    if (s < 0 || s >= data.steps.length) return;
    w = data.words[language()];
    panel.setAttribute("data-words", language());
    stepping = s;
    current = -1;
    when.setAttribute("aria-live", "polite");
    var step = data.steps[s];
    document.body.classList.add("stepping");
    lightChain(s);
    dimFrom(shownOf(step[3]));
    var caption = frameRows(s);
    step[6].forEach(function (o) { caption.push("<li>" + fill(esc(w.step_passes), {name: code(data.objects[o][0])}) + "</li>"); });
    when.textContent = fill(w.after_step, {line: step[0], n: s + 1, total: data.steps.length}) + w.when_join +
      (s > 0 ? fill(w.since_step, {n: s}) : w.since_start);
    body.innerHTML = (caption.length ? '<ul class="mem-event">' + caption.join("") + "</ul>"
                                      : '<p class="mem-event">' + esc(w.step_quiet) + "</p>") +
      (step[2] == null ? '<p class="mem-intro">' + esc(w.unknown) + "</p>" : render(step[2], s > 0 ? data.steps[s - 1][2] : null));
    panel.classList.remove("idle");
    mark(s);
    tourPage.address("#s" + (s + 1));
    draw();
    if (focusBar && slider) slider.focus({preventScroll: true});
  }
  // The lines of a step's statement and its callers lit in the source (the pane scrolled to the
  // statement), and the call chain written above the panel.
  function lightChain(s) {
    var step = data.steps[s];
    var lit = source.querySelectorAll(".ln.hl0, .ln.hl1, .ln.hl2");
    for (var i = 0; i < lit.length; i++) {
      lit[i].classList.remove("hl0", "hl1", "hl2");
      lit[i].removeAttribute("aria-current");
    }
    var chain = chainOf(s), names = [];
    chain.forEach(function (frame, depth) {
      var element = document.getElementById("L" + frame[1]);
      if (element) {
        element.classList.add(depth === 0 ? "hl0" : "hl1");
        element.setAttribute("aria-current", "true");
      }
      names.push(fill(w.frame_at, {"function": frame[0] != null ? data.calls[frame[0]] : w.no_call, line: frame[1]}));
    });
    var innermost = document.getElementById("L" + step[0]);
    if (innermost && source.scrollHeight > source.clientHeight) {
      var top = innermost.offsetTop - source.offsetTop;
      if (top < source.scrollTop || top > source.scrollTop + source.clientHeight - innermost.offsetHeight) {
        source.scrollTop = Math.max(0, top - source.clientHeight / 3);
      }
    }
    if (strip) strip.textContent = names.reverse().join(" \u2192 ");
  }
  // The output lines shown from `written` on dimmed: not yet written at the step.
  function dimFrom(written) {
    // Only the rows whose state changes are touched: a long run has thousands.
    var low = Math.min(written, dimmed), high = Math.min(Math.max(written, dimmed), lines.length);
    for (var n = low; n < high; n++) lines[n].classList.toggle("future", n >= written);
    dimmed = Math.min(written, lines.length);
  }
  // The rows of the events and calls of step s framed; what they say, as items of the step's caption.
  function frameRows(s) {
    framed.forEach(function (k) { rows[k].classList.remove("in-step"); });
    framed = rowsOfStep[s] || [];
    var caption = [];
    framed.forEach(function (k) {
      rows[k].classList.add("in-step");
      var note = rows[k].querySelector(".note") || rows[k].querySelector(".txt");
      if (note) caption.push("<li>" + note.innerHTML + "</li>");
    });
    return caption;
  }

  // The next step from s that passes a test, going by dir; -1 for none.
  function seek(s, dir, test) {
    for (var t = s + dir; t >= 0 && t < data.steps.length; t += dir) if (test(t)) return t;
    return -1;
  }
  var MOVES = {
    "next": function (s) { return s + 1; },
    "prev": function (s) { return s - 1; },
    "next-line": function (s) { return seek(s, 1, function (t) { return data.steps[t][3] > data.steps[s][3]; }); },
    "prev-line": function (s) {
      var before = s > 0 ? data.steps[s - 1][3] : 0;
      return seek(s, -1, function (t) { return t === 0 || data.steps[t - 1][3] < before; });
    },
    "next-event": function (s) { return seek(s, 1, function (t) { return data.steps[t][4].length > 0; }); },
    "prev-event": function (s) { return seek(s, -1, function (t) { return data.steps[t][4].length > 0; }); },
    "into": function (s) { return s + 1; },
    "over": function (s) { var d = depthOf(s); return seek(s, 1, function (t) { return depthOf(t) <= d; }); },
    "out": function (s) { var d = depthOf(s); return seek(s, 1, function (t) { return depthOf(t) < d; }); }
  };
  // A move of the replay from the step shown (none: from the start).
  function go(how) {
    var from = stepping < 0 ? -1 : stepping;
    var to = from < 0 && how !== "prev" ? 0 : MOVES[how](from);
    if (to >= 0 && to < data.steps.length) showStep(to, false);
  }

  // The step bar beside the output: buttons, a slider across the run, the call chain.
  function buildBar() {
    if (!data.steps.length) return;
    bar = document.createElement("div");
    bar.className = "step-bar";
    bar.setAttribute("role", "group");
    var buttons = [["prev-line", "\u00ab"], ["prev-event", "\u2039\u25c7"], ["prev", "\u25c0"], ["next", "\u25b6"],
                   ["next-event", "\u25c7\u203a"], ["next-line", "\u00bb"], ["into", "\u2193"], ["over", "\u21b7"],
                   ["out", "\u2191"]];
    buttons.forEach(function (b) {
      var button = document.createElement("button");
      button.type = "button";
      button.setAttribute("data-step", b[0]);
      button.textContent = b[1];
      button.addEventListener("click", function () { go(b[0]); });
      bar.appendChild(button);
    });
    slider = document.createElement("input");
    slider.type = "range";
    slider.min = "0";
    slider.max = String(data.steps.length - 1);
    slider.value = "0";
    slider.className = "step-slider";
    slider.addEventListener("input", function () { showStep(Number(slider.value), false); });
    bar.appendChild(slider);
    status = document.createElement("span");
    status.className = "step-status";
    bar.appendChild(status);
    var copy = document.createElement("button");
    copy.type = "button";
    copy.setAttribute("data-step", "link");
    copy.textContent = "#";
    copy.addEventListener("click", function () {
      if (navigator.clipboard) navigator.clipboard.writeText(window.location.href);
    });
    bar.appendChild(copy);
    strip = document.createElement("p");
    strip.className = "step-chain";
    panel.insertBefore(strip, body);
    panel.insertBefore(bar, strip);
    labelBar();
  }
  // The step bar's labels in the language shown.
  function labelBar() {
    if (!bar) return;
    w = data.words[language()];
    bar.setAttribute("aria-label", w.steps_label);
    Array.prototype.forEach.call(bar.querySelectorAll("button[data-step]"), function (button) {
      var label = w["step." + button.getAttribute("data-step")];
      button.setAttribute("aria-label", label);
      button.title = label;
    });
    slider.setAttribute("aria-label", w.steps_slider);
    mark(Math.max(stepping, 0));
  }

  if (source) {
    // A click on a source line goes to its next execution (its first, from the end).
    source.addEventListener("click", function (event) {
      var line = event.target.closest && event.target.closest(".ln");
      if (!line || event.target.closest("a") || !data.steps.length) return;
      var n = Number(line.id.slice(1));
      var found = seek(stepping, 1, function (t) { return data.steps[t][0] === n; });
      if (found < 0) found = seek(-1, 1, function (t) { return data.steps[t][0] === n; });
      if (found >= 0) window.setTimeout(function () { showStep(found, false); }, 0);
    });
  }
  // Laid out anew (moved to another place on the page, a tab shown): the arrows follow the boxes.
  window.tourMemoryPanel = {
    redraw: function () {
      draw();
      if (current >= 0 && data.row_cells) outline(data.row_cells[current]);
    }
  };
  window.tourReplay = {
    go: go,
    active: function () { return document.body.classList.contains("stepping"); },
    show: function (s) { showStep(s, false); }
  };

  // The panel as it opens: nothing shown.
  function idle() {
    current = -1;
    when.textContent = "";
    body.innerHTML = intro;
    panel.classList.add("idle");
  }

  // The row selected (tour:select; none, as a mode begins afresh): an output line, or a row between
  // them (an event's, else nothing to show); a step of the replay keeps its place until a row is chosen.
  var chosen = tourPage.selection().row;
  // The row selected shown, else the panel idle; a step shown stays. A selection is told three times
  // (tour:select, the row's focus, the click): the row already shown is only brought into view again.
  function follow() {
    if (document.body.classList.contains("stepping") && stepping >= 0) return;
    if (chosen < 0) idle();
    else if (chosen !== current) show(chosen);
    else outline(data.row_cells ? data.row_cells[current] : []);
  }
  document.addEventListener("tour:select", function (event) {
    chosen = event.detail.row;
    follow();
  });
  list.addEventListener("click", function () { leaveSteps(); window.setTimeout(follow, 0); });
  // A row that takes the focus is shown again (the list itself takes it as a mode begins afresh, which
  // tour:select tells once the list has it).
  list.addEventListener("focusin", function (event) {
    if (event.target !== list && !document.body.classList.contains("stepping")) follow();
  });

  // Another language (tour:lang): the row or the step shown, and the step bar, worded in it.
  var spoken = language();
  document.addEventListener("tour:lang", function () {
    if (language() === spoken) return;
    spoken = language();
    if (current >= 0) show(current);
    else if (stepping >= 0 && document.body.classList.contains("stepping")) showStep(stepping, false);
    labelBar();
  });

  var pending = false;
  window.addEventListener("resize", function () {
    if (pending) return;
    pending = true;
    window.requestAnimationFrame(function () { pending = false; draw(); });
  });
  buildBar();
  var hash = /^#s(\d+)$/.exec(window.location.hash);
  if (hash) showStep(Number(hash[1]) - 1, false);
  else follow();
})();
