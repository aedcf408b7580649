// The tour's program page: select an output line to see who wrote it; predict mode
// hides the output and reveals it one line at a time. Plain script, no modules, so
// that it runs from file:// as well as from a server.
(function () {
  "use strict";
  var dataElement = document.getElementById("tour-data");
  if (!dataElement) return;
  var data = JSON.parse(dataElement.textContent);
  var list = document.getElementById("output");
  var rows = Array.prototype.slice.call(list.querySelectorAll("li.out"));
  var gaps = Array.prototype.slice.call(list.querySelectorAll("li.gap"));
  var explain = document.getElementById("explain");
  var source = document.getElementById("src");
  var status = document.getElementById("predict-status");
  var buttons = {
    explore: document.getElementById("mode-explore"),
    predict: document.getElementById("mode-predict"),
    next: document.getElementById("next-line"),
    restart: document.getElementById("restart")
  };
  var intro = explain.innerHTML;
  var selected = -1;
  var predicting = false;
  var revealed = 0;

  function clearHighlights() {
    var lit = source.querySelectorAll(".ln.hl0, .ln.hl1, .ln.hl2");
    for (var i = 0; i < lit.length; i++) lit[i].classList.remove("hl0", "hl1", "hl2");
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

  function select(index, focus) {
    if (index < 0 || index >= rows.length || (predicting && index >= revealed)) return;
    if (selected >= 0) {
      rows[selected].setAttribute("aria-selected", "false");
      rows[selected].tabIndex = -1;
    }
    selected = index;
    var row = rows[index];
    row.setAttribute("aria-selected", "true");
    row.tabIndex = 0;
    if (focus) row.focus();
    clearHighlights();
    var line = data.lines[index];
    var innermost = null, lit = [];
    for (var i = line.hl.length - 1; i >= 0; i--) {
      var element = document.getElementById("L" + line.hl[i][0]);
      if (!element) continue;
      element.classList.add("hl" + line.hl[i][1]);
      lit.push(element);
      if (line.hl[i][1] === 0) innermost = element;
    }
    if (innermost) showInSource(lit, innermost);
    explain.innerHTML = '<p class="line-ref">Line ' + (index + 1) + ":</p>" + line.say;
  }

  function updateVeils() {
    rows.forEach(function (row, i) {
      row.classList.toggle("veiled", predicting && i >= revealed);
    });
    gaps.forEach(function (gap) {
      // An event that wrote nothing shows once the line after it does (or the last one).
      var before = Math.min(Number(gap.getAttribute("data-before")), rows.length - 1);
      gap.classList.toggle("veiled", predicting && before >= revealed);
    });
    if (predicting) {
      status.textContent = revealed < rows.length
        ? "Shown " + revealed + " of " + rows.length + " lines. What comes next? Press Space or → for the next line."
        : "All " + rows.length + " lines shown.";
    }
  }

  function reveal() {
    if (!predicting || revealed >= rows.length) return;
    revealed += 1;
    updateVeils();
    select(revealed - 1, true);
  }

  function setMode(predict) {
    predicting = predict;
    document.body.classList.toggle("predict", predict);
    buttons.explore.setAttribute("aria-pressed", String(!predict));
    buttons.predict.setAttribute("aria-pressed", String(predict));
    revealed = 0;
    if (selected >= 0) {
      rows[selected].setAttribute("aria-selected", "false");
      rows[selected].tabIndex = -1;
      selected = -1;
    }
    clearHighlights();
    explain.innerHTML = predict
      ? '<p class="who">Predict mode: the output is hidden. Press Space, Enter or → to reveal the next line.</p>'
      : intro;
    rows[0].tabIndex = 0;
    updateVeils();
    list.focus();
  }

  rows.forEach(function (row, i) {
    row.addEventListener("click", function () {
      if (predicting && i === revealed) reveal();  // a tap on the next hidden line shows it
      else if (!(predicting && i > revealed)) select(i, true);
    });
  });
  gaps.forEach(function (gap) {
    gap.addEventListener("click", function () { gap.classList.toggle("open"); });
  });
  if (rows.length) rows[0].tabIndex = 0;
  list.tabIndex = -1;

  list.addEventListener("focusin", function (event) {
    // Tabbing into the list selects the line that takes the focus.
    var i = rows.indexOf(event.target);
    if (i >= 0 && i !== selected && !(predicting && i >= revealed)) select(i, false);
  });

  list.addEventListener("keydown", function (event) {
    var last = predicting ? revealed - 1 : rows.length - 1;
    var key = event.key;
    if (key === "ArrowDown") {
      if (predicting && selected >= revealed - 1) reveal();
      else select(Math.min(selected + 1, last), true);
    } else if (key === "ArrowUp") {
      select(Math.max(selected - 1, 0), true);
    } else if (key === "Home") {
      select(0, true);
    } else if (key === "End") {
      select(last, true);
    } else {
      return;
    }
    event.preventDefault();
  });

  document.addEventListener("keydown", function (event) {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    var target = event.target;
    var onButton = target && target.tagName === "BUTTON";
    if (event.key === "p" || event.key === "P") {
      setMode(!predicting);
    } else if (predicting && ((event.key === " " && !onButton) || event.key === "ArrowRight" ||
               (event.key === "Enter" && !onButton) || event.key === "n")) {
      reveal();
    } else if (predicting && (event.key === "r" || event.key === "R")) {
      setMode(true);
    } else if (predicting && event.key === "Escape") {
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

  // A link such as dtor_trace.html#o3 opens with that line selected.
  var match = /^#o(\d+)$/.exec(window.location.hash);
  if (match && Number(match[1]) < rows.length) select(Number(match[1]), true);
})();
