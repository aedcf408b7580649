// The tour's comparison page: select an aligned row (an output line, or a construction,
// copy, assignment or destruction) to see who made it in each program and light up its
// lines in both sources. Plain script, no modules, so that it runs from file://.
(function () {
  "use strict";
  var dataElement = document.getElementById("compare-data");
  if (!dataElement) return;
  var data = JSON.parse(dataElement.textContent);
  var rows = Array.prototype.slice.call(document.querySelectorAll("ol.pairs > li.pair"));
  var explain = document.getElementById("explain");
  var box = document.getElementById("src");
  var selected = -1;
  var lang = "en";   // the language shown, as page.js announces it

  // The language, the presenter view and the glosses, as on the program pages (page.js); the
  // title in the language shown.
  document.addEventListener("tour:lang", function (event) {
    lang = event.detail.lang;
    document.title = data.titles[lang];
  });
  tourPage.start({languages: Object.keys(data.titles)});

  // No line of either source lit.
  function clearHighlights() {
    var lit = box.querySelectorAll(".hl0, .hl1, .hl2");
    for (var i = 0; i < lit.length; i++) lit[i].classList.remove("hl0", "hl1", "hl2");
  }

  // Scroll the source box, not the page, so that the lit lines show (the first strong one at least).
  function showInSource(lit) {
    if (!lit.length || box.scrollHeight <= box.clientHeight) return;
    var base = box.getBoundingClientRect().top - box.scrollTop;
    var top = Infinity, bottom = -Infinity;
    lit.forEach(function (element) {
      var rect = element.getBoundingClientRect();
      top = Math.min(top, rect.top - base);
      bottom = Math.max(bottom, rect.bottom - base);
    });
    var head = box.querySelector("thead");
    var reserved = head ? head.offsetHeight : 0;
    var view = box.clientHeight - reserved;
    if (bottom - top > view) bottom = top + view;
    if (top - reserved < box.scrollTop || bottom > box.scrollTop + box.clientHeight) {
      box.scrollTop = Math.max(0, top - reserved - (view - (bottom - top)) / 2);
    }
  }

  // The lit lines of both sources again, under the sources, each number a link to its line: both
  // stay in view even where the two lie too far apart in the aligned table to show at once.
  var strip = document.getElementById("cmp-lit");
  // The strip of the lit lines of both sources.
  function showStrip(entry) {
    if (!strip) return;
    ["a", "b"].forEach(function (which) {
      var list = strip.querySelector("ol." + which);
      list.textContent = "";
      (entry ? entry[which].hl || [] : []).slice().sort(function (x, y) { return y[1] - x[1] || x[0] - y[0]; })
        .forEach(function (pair) {
          var cell = document.getElementById(which + "L" + pair[0]);
          if (!cell) return;
          var item = document.createElement("li");
          item.className = "hl" + pair[1];
          var link = document.createElement("a");
          link.href = "#" + cell.id;
          link.textContent = pair[0];
          var text = document.createElement("span");
          text.className = "lc";
          text.innerHTML = cell.innerHTML;
          item.appendChild(link);
          item.appendChild(text);
          list.appendChild(item);
        });
    });
    strip.hidden = !entry;
  }

  // The selected row in the part of the window below the sources and the explanation, which stay
  // at the top on a big screen: scrolled by no more than it takes.
  var sticky = document.querySelector(".cmp-sticky");
  // The row scrolled into view below the sticky sources, by no more than it takes.
  function keepInView(row) {
    var top = 0, bottom = window.innerHeight;
    if (sticky && window.getComputedStyle(sticky).position === "sticky") top = sticky.offsetHeight;
    var box = row.getBoundingClientRect();
    if (box.top < top) window.scrollBy(0, box.top - top - 4);
    else if (box.bottom > bottom) window.scrollBy(0, Math.min(box.bottom - bottom + 4, box.top - top - 4));
  }

  // The words of each language in a span of its own, as everywhere on the pages.
  function languages(texts) {
    return Object.keys(texts).map(function (lang) {
      return '<div data-lang="' + lang + '" lang="' + lang + '">' + texts[lang] + "</div>";
    }).join("");
  }

  // The explanation of one side of a row.
  function side(entry, which) {
    if (entry.none) return '<div class="say ' + which + ' none"><p class="who">' + languages(entry.none) + "</p></div>";
    var said = {};
    Object.keys(entry.say).forEach(function (lang) {
      said[lang] = '<p class="line-ref">' + entry.head[lang] + "</p>" + entry.say[lang];
    });
    return '<div class="say ' + which + '">' + languages(said) + "</div>";
  }

  // A row selected: its lines lit in both sources, both sides explained.
  function select(index, focus) {
    if (index < 0 || index >= rows.length) return;
    if (selected >= 0) {
      rows[selected].setAttribute("aria-selected", "false");
      rows[selected].tabIndex = -1;
    }
    selected = index;
    var row = rows[index];
    row.setAttribute("aria-selected", "true");
    row.tabIndex = 0;
    tourPage.address("#r" + index);   // the address follows the selection
    if (focus) row.focus({preventScroll: true});
    clearHighlights();
    var entry = data.rows[Number(row.getAttribute("data-r"))];
    var lit = [];
    ["a", "b"].forEach(function (which) {
      var levels = entry[which].hl || [];
      levels.forEach(function (pair) {
        var cell = document.getElementById(which + "L" + pair[0]);
        if (!cell) return;
        cell.classList.add("hl" + pair[1]);
        if (pair[1] === 0) lit.push(cell);
      });
    });
    explain.innerHTML = side(entry.a, "a") + side(entry.b, "b");
    showStrip(entry);
    tourPage.select(index, row);   // the memory panels follow
    showInSource(lit);
    if (focus) keepInView(row);
  }

  // The two runs' memory at the selected row, side by side, each drawn as on its program's page.
  var memories = document.getElementById("memories");
  var views = {};
  if (memories && data.memory) {
    ["a", "b"].forEach(function (which) {
      if (data.memory[which]) views[which] = window.tourMemoryView(data.memory[which], {ids: which + "-", lines: which + "L"});
    });
  }
  // The row selected (tour:select): both runs' memory after it.
  document.addEventListener("tour:select", function (event) {
    if (memories) showMemory(data.rows[Number(event.detail.item.getAttribute("data-r"))]);
  });
  // Both runs' memory at a row.
  function showMemory(entry) {
    memories.classList.remove("idle");
    ["a", "b"].forEach(function (which) {
      var body = document.querySelector("#memory-" + which + " .mem-body"), view = views[which];
      var memory = data.memory[which], moments = entry[which].m;
      if (!view || !moments || moments[0] == null) {
        body.innerHTML = "";
        return;
      }
      view.words(memory.words[lang] || memory.words.en);
      body.innerHTML = view.render(moments[0], moments[1]);
      view.draw(body);
    });
  }
  // Opened, the panels are laid out only now: their arrows are drawn again.
  if (memories) {
    memories.addEventListener("toggle", function () { if (memories.open && selected >= 0) select(selected, false); });
  }

  rows.forEach(function (row, i) {
    row.addEventListener("click", function () { select(i, true); });
  });

  Array.prototype.forEach.call(document.querySelectorAll("ol.pairs"), function (list) {
    var own = rows.filter(function (row) { return row.parentNode === list; });
    if (own.length) own[0].tabIndex = 0;
    list.addEventListener("focusin", function (event) {
      var i = rows.indexOf(event.target);
      if (i >= 0 && i !== selected) select(i, false);
    });
    list.addEventListener("keydown", function (event) {
      var at = own.indexOf(rows[selected]);
      var next;
      if (event.key === "ArrowDown") next = Math.min(at + 1, own.length - 1);
      else if (event.key === "ArrowUp") next = Math.max(at - 1, 0);
      else if (event.key === "Home") next = 0;
      else if (event.key === "End") next = own.length - 1;
      else return;
      event.preventDefault();
      if (own.length) select(rows.indexOf(own[Math.max(next, 0)]), true);
    });
  });

  // A presenter's clicker, from the moment the page opens: PageDown, the right arrow and Space
  // go to the next row, PageUp and the left arrow to the previous one.
  document.addEventListener("keydown", function (event) {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    var target = event.target, onButton = target && (target.tagName === "BUTTON" || target.tagName === "SUMMARY");
    var step = 0;
    if (event.key === "PageDown" || event.key === "ArrowRight" || (event.key === " " && !onButton)) step = 1;
    else if (event.key === "PageUp" || event.key === "ArrowLeft") step = -1;
    if (!step || !rows.length) return;
    event.preventDefault();
    select(selected < 0 ? 0 : Math.max(0, Math.min(rows.length - 1, selected + step)), true);
  });

  // A link such as a-vs-b.html#r3 opens with that row selected.
  var match = /^#r(\d+)$/.exec(window.location.hash);
  if (match && Number(match[1]) < rows.length) select(Number(match[1]), true);
})();
