// The memory panel: what memory held after the selected output line or event
// row (tour.js selects both). Frames, statics and globals, and the heap, each
// object a box with its members; pointers drawn as arrows once the boxes are
// laid out. The data (memory_view.py) holds each state once; every word comes
// from its "words" (explain.py). Runs after tour.js, which selects the rows:
// the panel follows their aria-selected.
(function () {
  "use strict";
  var dataElement = document.getElementById("memory-data");
  var panel = document.getElementById("memory");
  var list = document.getElementById("output");
  if (!dataElement || !panel || !list) return;
  var data = JSON.parse(dataElement.textContent);
  var w = data.words.en;  // the words of the page's language (language())
  var rows = Array.prototype.slice.call(list.children);   // in the order of data.rows
  var lines = rows.filter(function (row) { return row.classList.contains("out"); });
  var body = panel.querySelector(".mem-body");
  var when = panel.querySelector(".mem-when");
  var intro = body.innerHTML;
  var arrows = [];        // [from id, to id, dangling] of the panel shown
  var current = -1;       // the row shown, -1 for none
  var SVG = "http://www.w3.org/2000/svg";

  function esc(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
      .replace(/"/g, "&quot;");
  }
  function fill(template, values) {
    return template.replace(/\{(\w+)\}/g, function (all, name) { return values[name]; });
  }
  function code(text) { return "<code>" + esc(text) + "</code>"; }
  function quoted(text) { return "\u201c" + esc(text) + "\u201d"; }
  function lineLink(n) { return '<a href="#L' + n + '">' + n + "</a>"; }

  function areaRank(k) { var c = k.charAt(0); return c === "f" ? 0 : c === "s" ? 1 : c === "g" ? 2 : 3; }

  // What a reader calls a cell: built from the labels of the cells it is part of.
  function fullName(c) {
    var cell = data.cells[c], parent = cell[0], label = cell[1] == null ? "?" : cell[1];
    if (parent == null) return label;
    var whole = fullName(parent);
    if (cell[5]) return fill(w.base_part, {cls: label, name: whole});
    return label.charAt(0) === "[" ? whole + label : whole + "." + label;
  }
  function cellsOf(moment) {
    var out = {};
    if (moment == null) return null;
    data.snapshots[data.moments[moment]][0].forEach(function (cv) { out[cv[0]] = cv[1]; });
    return out;
  }
  function blocksOf(moment) { return moment == null ? [] : data.snapshots[data.moments[moment]][1]; }

  // What a value shows: {html, text} (text: for the table).
  function shown(v, kind) {
    if (kind === "range") {
      var range = fill(w.range, {count: v.count});
      return {html: '<span class="mem-indet">' + esc(range) + "</span>", text: range};
    }
    if (v.indeterminate) {
      return {html: '<span class="mem-indet" title="' + esc(w["indeterminate.title"]) + '">' +
              esc(w.indeterminate) + "</span>", text: w.indeterminate};
    }
    if (kind === "text") return {html: quoted(v.value), text: "\u201c" + v.value + "\u201d"};
    if (kind !== "pointer" && kind !== "reference") return {html: esc(v.value), text: String(v.value)};
    if (v.target === null) return {html: '<span class="mem-null" title="' + esc(w["null.text"]) + '">' +
                                   esc(w["null"]) + "</span>", text: w["null.text"]};
    var html, text, t = v.target || {};
    if (v.released_by != null) {
      var own = fill(w.block, {id: v.block});
      html = esc(own) + ' <span class="mem-note-inline">' + esc(w.released_here) + "</span>";
      return {html: html, text: own + ", " + w.released_here};
    }
    if (v.dangling && v.block != null) {
      var block = fill(w.block, {id: v.block}), released = data.blocks[v.block][2];
      html = '<span class="mem-warn">\u26a0 ' + esc(w.dangling) + "</span> " +
        (released != null ? fill(esc(w["dangling.where"]), {block: esc(block), line: lineLink(released)})
                          : esc(block));
      text = released != null ? fill(w["dangling.text"], {block: block, line: released})
                              : fill(w["dangling.bare"], {block: block});
      return {html: html, text: text};
    }
    if (v.dangling) {
      var ended = data.objects[v.ended] || ["?", null];
      html = '<span class="mem-warn">\u26a0 ' + esc(w.dangling) + "</span> " + (ended[1] != null
        ? fill(esc(w["ended.where"]), {name: code(ended[0]), line: lineLink(ended[1])})
        : fill(esc(w["ended.bare"]), {name: code(ended[0])}));
      text = ended[1] != null ? fill(w["ended.text"], {name: ended[0], line: ended[1]})
                              : fill(w["ended.bare"], {name: ended[0]});
      return {html: html, text: text};
    }
    var verb = v.kind === "reference" || kind === "reference" ? w.refers_to : w.points_to;
    if (t.unseen) {
      if (v.text != null) {
        html = "\u2192 " + quoted(v.text);
        text = fill(w.text, {text: "\u201c" + v.text + "\u201d"});
      } else {
        text = w.unnamed;
        html = esc(text);
      }
    } else if (t.block != null) {
      var name = fill(w.block, {id: t.block});
      html = "\u2192 " + esc(name);
      text = fill(verb, {target: name});
    } else {
      var target = fullName(t.storage);
      html = "\u2192 " + code(target);
      text = fill(verb, {target: target});
    }
    if (v.dynamic_type) {
      var dynamic = fill(w.dynamic, {type: v.dynamic_type});
      html += ' <span class="mem-dyn">' + esc(dynamic) + "</span>";
      text += ", " + dynamic;
    }
    return {html: html, text: text};
  }

  // What a cell's mark says, against the moment compared with: new, changed, now dangling.
  function change(c, now, before) {
    if (!before) return "";
    if (!(c in before)) return "new";
    if (before[c] === now[c]) return "";
    var v = data.values[now[c]], was = data.values[before[c]];
    if (v.dangling && !was.dangling) return "now_dangling";
    if (v.released_by != null && was.released_by == null) return "released_here";
    return "changed";
  }

  // One moment as boxes, and the rows of its text equivalent; previous: the moment its marks compare with.
  function render(moment, previous) {
    var now = cellsOf(moment), before = cellsOf(previous);
    var blocksBefore = {};
    blocksOf(previous).forEach(function (b) { blocksBefore[b[0]] = JSON.stringify(b); });
    var nodes = {}, areas = {}, order = [];
    function area(key) {
      if (!areas[key]) {
        var kind = key.charAt(0), id = key.slice(1), title;
        if (kind === "g") title = esc(w.globals);
        else if (kind === "s") title = fill(esc(w.statics), {"function": code(data.statics[id])});
        else if (kind === "f") title = fill(esc(w.frame), {"function": code(data.calls[id])});
        else title = "";
        areas[key] = {key: key, title: title, roots: []};
        order.push(key);
      }
      return areas[key];
    }
    Object.keys(now).map(Number).sort(function (a, b) { return a - b; }).forEach(function (c) {
      var cell = data.cells[c];
      nodes[c] = {cell: c, kids: [], v: now[c], value: data.values[now[c]], change: change(c, now, before)};
      if (cell[0] != null && nodes[cell[0]]) nodes[cell[0]].kids.push(nodes[c]);
      else area(cell[6]).roots.push(nodes[c]);
    });
    order.sort(function (a, b) { return areaRank(a) - areaRank(b) || Number(a.slice(1)) - Number(b.slice(1)); });

    var pointers = [], table = [];
    function leaf(n, where, root) {
      var cell = data.cells[n.cell], v = n.value, show = shown(v, cell[3]), id = "mc" + n.cell;
      var label = root ? fullName(n.cell) : cell[1], full = fullName(n.cell);
      if (cell[3] === "range") {
        label += "\u2026" + v.last;
        full += "\u2026" + v.last;
      }
      if ((cell[3] === "pointer" || cell[3] === "reference") && v.target && v.ended == null) pointers.push([id, v]);
      table.push([where, full, cell[2], show.text, n.change ? w[n.change] : ""]);
      var bad = v.dangling ? " mem-dangling" : "";
      return '<div class="mem-row' + (n.change ? " mem-" + n.change.replace("_", "-") : "") + bad + '" id="' + id +
        '" data-name="' + esc(full) + '"><span class="mem-name">' + esc(label) + '</span><span class="mem-val">' + show.html +
        '</span><span class="mem-type">' + esc(cell[2]) + "</span></div>";
    }
    function box(n, where, root) {
      var cell = data.cells[n.cell];
      if (cell[3] !== "struct" && cell[3] !== "array") {
        var row = leaf(n, where, root);
        return root ? '<div class="mem-box mem-var">' + row + "</div>" : row;
      }
      var title = cell[5] ? fill(w.base_title, {cls: cell[1]}) : root ? fullName(n.cell) : cell[1];
      var made = root && cell[7] ? ' <span class="mem-note-inline">' + fill(esc(w.parameter_of), {"function": code(cell[7])}) + "</span>" : "";
      if (cell[4]) table.push([where, fullName(n.cell), cell[4], "", n.change === "new" ? w["new"] : ""]);
      var inner = n.kids.map(function (k) { return box(k, where, false); }).join("");
      if (!inner) inner = '<div class="mem-note">' + esc(w.no_members) + "</div>";
      return '<div class="mem-box mem-obj' + (cell[5] ? " mem-base" : "") + (n.change === "new" ? " mem-new" : "") +
        '" id="mc' + n.cell + '" data-name="' + esc(fullName(n.cell)) + '"><div class="mem-title">' + (cell[5] ? esc(title) : code(title)) +
        (cell[4] && !cell[5] ? ' <span class="mem-type">' + esc(cell[4]) + "</span>" : "") + made + "</div>" + inner + "</div>";
    }
    function plain(html) {
      return html.replace(/<[^>]*>/g, "").replace(/&lt;/g, "<").replace(/&gt;/g, ">")
        .replace(/&quot;/g, '"').replace(/&amp;/g, "&");
    }
    function areaHtml(key) {
      var a = areas[key];
      return '<div class="mem-area mem-' + (key.charAt(0) === "f" ? "frame" : "static") + '"><h4>' + a.title + "</h4>" +
        a.roots.map(function (n) { return box(n, plain(a.title), true); }).join("") + "</div>";
    }

    var html = [];
    var stack = order.filter(function (k) { return k.charAt(0) === "f"; });
    var rest = order.filter(function (k) { return k.charAt(0) === "s" || k.charAt(0) === "g"; });
    if (stack.length) html.push('<div class="mem-column">' + stack.map(areaHtml).join("") + "</div>");
    var heap = blocksOf(moment).map(function (b) {
      var id = b[0], info = data.blocks[id], name = fill(w.block, {id: id});
      var changed = before && blocksBefore[id] !== JSON.stringify(b)
        ? (blocksBefore[id] === undefined ? "new" : "changed") : "";
      var by = [];
      Object.keys(now).forEach(function (c) {
        var v = data.values[now[c]];
        if (v.block === id && data.cells[c][3] !== "range") by.push(fullName(Number(c)));
      });
      var notes = [], text = [];
      if (b[1] != null && !b[2]) {
        notes.push('<div class="mem-row"><span class="mem-val">' + quoted(b[1]) + "</span></div>");
        text.push("\u201c" + b[1] + "\u201d");
      }
      if (info[1] != null) {
        notes.push('<div class="mem-note">' + fill(esc(w.allocated), {line: lineLink(info[1])}) + "</div>");
        text.push(fill(w.allocated, {line: info[1]}));
      }
      if (b[2]) {
        var released = info[2] != null ? fill(esc(w.released), {line: lineLink(info[2])}) : esc(w["released.bare"]);
        notes.push('<div class="mem-note mem-bad">' + released + "</div>");
        text.push(info[2] != null ? fill(w.released, {line: info[2]}) : w["released.bare"]);
      }
      if (by.length) {
        notes.push('<div class="mem-note">' + fill(esc(w.shared), {names: by.map(code).join(", ")}) + "</div>");
        text.push(fill(w.shared, {names: by.join(", ")}));
      }
      if (areas["h" + id] && !b[2]) {   // the objects in it, with their members
        notes.push(areas["h" + id].roots.map(function (n) { return box(n, w.heap, true); }).join(""));
      }
      var size = fill(w.bytes, {size: info[0]});
      table.push([w.heap, name, size, text.join("; "), changed ? w[changed] : ""]);
      return '<div class="mem-box mem-block' + (b[2] ? " mem-released" : "") + (changed ? " mem-" + changed : "") +
        '" id="mem-block-' + id + '"><div class="mem-title">' + esc(name) + ' <span class="mem-type">' + esc(size) +
        "</span></div>" + notes.join("") + "</div>";
    });
    var side = rest.map(areaHtml);
    if (heap.length) side.push('<div class="mem-area mem-heap"><h4>' + esc(w.heap) + "</h4>" + heap.join("") + "</div>");
    if (side.length) html.push('<div class="mem-column">' + side.join("") + "</div>");

    arrows = [];
    pointers.forEach(function (p) {
      var t = p[1].target, to = null;
      if (t.storage != null && nodes[t.storage]) to = "mc" + t.storage;
      else if (t.block != null) to = "mem-block-" + t.block;
      else if (p[1].block != null) to = "mem-block-" + p[1].block;
      if (to) arrows.push([p[0], to, !!p[1].dangling]);
    });

    if (!html.length) return '<p class="mem-intro">' + esc(w.empty) + "</p>";
    var rowsHtml = table.map(function (r) {
      return "<tr>" + r.map(function (c, k) { return (k === 1 ? '<th scope="row">' : "<td>") + esc(c) +
        (k === 1 ? "</th>" : "</td>"); }).join("") + "</tr>";
    }).join("");
    var columns = w.columns.slice(0, 4).concat([w.since]);
    return '<div class="mem-diagram"><div class="mem-columns">' + html.join("") + "</div>" +
      '<svg class="mem-arrows" aria-hidden="true" focusable="false"></svg></div>' +
      '<details class="mem-text"><summary>' + esc(w.as_text) + "</summary><div class=\"mem-scroll\"><table><thead><tr>" +
      columns.map(function (c) { return '<th scope="col">' + esc(c) + "</th>"; }).join("") +
      "</tr></thead><tbody>" + rowsHtml + "</tbody></table></div></details>";
  }

  // The arrows, from the right edge of a pointer's row to the box it points to.
  function draw() {
    var diagram = body.querySelector(".mem-diagram");
    if (!diagram) return;
    var svg = diagram.querySelector("svg");
    while (svg.firstChild) svg.removeChild(svg.firstChild);
    var origin = diagram.getBoundingClientRect();
    var defs = document.createElementNS(SVG, "defs");
    ["ok", "bad"].forEach(function (kind) {
      var marker = document.createElementNS(SVG, "marker");
      marker.setAttribute("id", "mem-head-" + kind);
      marker.setAttribute("viewBox", "0 0 10 10");
      marker.setAttribute("refX", "9");
      marker.setAttribute("refY", "5");
      marker.setAttribute("markerWidth", "7");
      marker.setAttribute("markerHeight", "7");
      marker.setAttribute("orient", "auto-start-reverse");
      var head = document.createElementNS(SVG, "path");
      head.setAttribute("d", "M0 0L10 5L0 10z");
      head.setAttribute("class", "mem-head-" + kind);
      marker.appendChild(head);
      defs.appendChild(marker);
    });
    svg.appendChild(defs);
    // Every box measured first, then every path drawn: one layout, not one per arrow.
    var boxes = arrows.map(function (arrow) {
      var from = document.getElementById(arrow[0]), to = document.getElementById(arrow[1]);
      return from && to ? [from.getBoundingClientRect(), to.getBoundingClientRect()] : null;
    });
    var loops = 0;
    arrows.forEach(function (arrow, k) {
      if (!boxes[k]) return;
      var a = boxes[k][0], b = boxes[k][1];
      var sx = a.right - origin.left, sy = a.top + a.height / 2 - origin.top;
      var top = b.top - origin.top, bottom = b.bottom - origin.top;
      // Into the box's first line (its name, or a block's number): every arrow to one box ends at one point.
      var ey = top + Math.min(10, (bottom - top) / 2);
      var d, ex;
      if (b.left - origin.left > sx + 12) {
        ex = b.left - origin.left;
        var dx = Math.max(16, (ex - sx) / 2);
        d = "M" + sx + " " + sy + "C" + (sx + dx) + " " + sy + " " + (ex - dx) + " " + ey + " " + ex + " " + ey;
      } else {
        ex = b.right - origin.left;
        if (Math.abs(ey - sy) < 4 && Math.abs(ex - sx) < 4) return;
        var cx = Math.max(sx, ex) + 16 + 5 * (loops++ % 3);
        d = "M" + sx + " " + sy + "C" + cx + " " + sy + " " + cx + " " + ey + " " + ex + " " + ey;
      }
      var path = document.createElementNS(SVG, "path");
      path.setAttribute("d", d);
      path.setAttribute("class", "mem-arrow" + (arrow[2] ? " mem-arrow-bad" : ""));
      path.setAttribute("marker-end", "url(#mem-head-" + (arrow[2] ? "bad" : "ok") + ")");
      path.setAttribute("data-from", arrow[0]);
      path.setAttribute("data-to", arrow[1]);
      svg.appendChild(path);
      if (arrow[2]) {
        var mark = document.createElementNS(SVG, "text");
        mark.setAttribute("x", ex + (ex > sx ? -22 : 6));
        mark.setAttribute("y", ey - 6);
        mark.setAttribute("class", "mem-warn-mark");
        mark.textContent = "\u26a0";
        svg.appendChild(mark);
      }
    });
  }

  // The language the page shows; the panel speaks it too, where explain.py has its words.
  function language() {
    var root = document.documentElement;
    var lang = root.getAttribute("data-lang") || document.body.getAttribute("data-lang") || root.lang || "en";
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
  function depthOf(s) { return data.steps[s][1] == null ? 0 : chainOf(s).length; }

  var bar = null, slider = null, status = null, strip = null, stepping = -1;
  // The output lines from `dimmed` on are dimmed (none: lines.length); the rows framed; the rows of each step.
  var dimmed = lines.length, framed = [], rowsOfStep = {};
  data.row_steps.forEach(function (s, k) { if (s != null) (rowsOfStep[s] = rowsOfStep[s] || []).push(k); });
  var source = document.getElementById("src");

  function mark(s) {
    if (slider) slider.value = String(s);
    if (status) status.textContent = fill(w.step_of, {n: s + 1, total: data.steps.length});
  }

  function show(k) {
    var r = data.rows[k];
    if (!r) return idle();
    current = k;
    leaveSteps();
    w = data.words[language()];
    panel.setAttribute("data-words", language());
    var row = rows[k];
    var caption = "", html;
    if (row.classList.contains("out")) {
      when.textContent = fill(w.after_line, {n: lines.indexOf(row) + 1});
    } else {
      when.textContent = w.after_event;
      var note = row.querySelector(".note");
      if (note) caption = '<p class="mem-event">' + note.innerHTML + "</p>";
    }
    when.textContent += " \u00b7 " + w.since_row;
    if (r[0] == null) {
      body.innerHTML = caption + '<p class="mem-intro">' + esc(w.unknown) + "</p>";
    } else {
      body.innerHTML = caption + render(r[0], r[1]);
    }
    panel.classList.remove("idle");
    if (data.row_steps[k] != null) mark(data.row_steps[k]);
    stepping = data.row_steps[k] != null ? data.row_steps[k] : stepping;
    draw();
  }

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
    var step = data.steps[s];
    document.body.classList.add("stepping");
    var lit = source.querySelectorAll(".ln.hl0, .ln.hl1, .ln.hl2");
    for (var i = 0; i < lit.length; i++) lit[i].classList.remove("hl0", "hl1", "hl2");
    var chain = chainOf(s), names = [];
    chain.forEach(function (frame, depth) {
      var element = document.getElementById("L" + frame[1]);
      if (element) element.classList.add(depth === 0 ? "hl0" : "hl1");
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
    var written = step[3];
    // Only the rows whose state changes are touched: a long run has thousands.
    var low = Math.min(written, dimmed), high = Math.min(Math.max(written, dimmed), lines.length);
    for (var n = low; n < high; n++) lines[n].classList.toggle("future", n >= written);
    dimmed = Math.min(written, lines.length);
    framed.forEach(function (k) { rows[k].classList.remove("in-step"); });
    framed = rowsOfStep[s] || [];
    var caption = [];
    framed.forEach(function (k) {
      rows[k].classList.add("in-step");
      var note = rows[k].querySelector(".note") || rows[k].querySelector(".txt");
      if (note) caption.push("<li>" + note.innerHTML + "</li>");
    });
    step[6].forEach(function (o) { caption.push("<li>" + fill(esc(w.step_passes), {name: code(data.objects[o][0])}) + "</li>"); });
    when.textContent = fill(w.after_step, {line: step[0], n: s + 1, total: data.steps.length}) + " \u00b7 " +
      (s > 0 ? fill(w.since_step, {n: s}) : w.since_start);
    body.innerHTML = (caption.length ? '<ul class="mem-event">' + caption.join("") + "</ul>"
                                      : '<p class="mem-event">' + esc(w.step_quiet) + "</p>") +
      (step[2] == null ? '<p class="mem-intro">' + esc(w.unknown) + "</p>" : render(step[2], s > 0 ? data.steps[s - 1][2] : null));
    panel.classList.remove("idle");
    mark(s);
    if (window.history && window.history.replaceState) {
      window.history.replaceState(null, "", window.location.pathname + window.location.search + "#s" + (s + 1));
    }
    draw();
    if (focusBar && slider) slider.focus({preventScroll: true});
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
  function labelBar() {
    if (!bar) return;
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
  window.tourReplay = {
    go: go,
    active: function () { return document.body.classList.contains("stepping"); },
    show: function (s) { showStep(s, false); }
  };

  function idle() {
    arrows = [];
    current = -1;
    when.textContent = "";
    body.innerHTML = intro;
    panel.classList.add("idle");
  }

  // The row selected: an output line, or a row between them (an event's, else nothing to show).
  function follow() {
    if (document.body.classList.contains("stepping") && stepping >= 0) return;
    var item = null;
    rows.forEach(function (row) { if (row.getAttribute("aria-selected") === "true") item = row; });
    if (item) show(rows.indexOf(item));
    else idle();
  }
  list.addEventListener("click", function () { leaveSteps(); window.setTimeout(follow, 0); });
  list.addEventListener("focusin", function () { if (!document.body.classList.contains("stepping")) follow(); });

  new MutationObserver(follow).observe(list, {subtree: true, attributes: true, attributeFilter: ["aria-selected"]});
  // Entering or leaving predict mode starts afresh; another language redraws.
  var predicting = document.body.classList.contains("predict"), spoken = language();
  var watch = new MutationObserver(function () {
    var now = document.body.classList.contains("predict");
    if (now !== predicting) {
      predicting = now;
      follow();
    } else if (language() !== spoken && current >= 0) {
      show(current);
      labelBar();
    } else if (language() !== spoken && stepping >= 0 && document.body.classList.contains("stepping")) {
      showStep(stepping, false);
      labelBar();
    }
    spoken = language();
  });
  watch.observe(document.body, {attributes: true, attributeFilter: ["class", "data-lang"]});
  watch.observe(document.documentElement, {attributes: true, attributeFilter: ["class", "lang", "data-lang"]});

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
