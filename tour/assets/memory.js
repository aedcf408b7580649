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

  // a.b[2].c -> ["a", "b", "[2]", "c"]; p->phone.telno (a part of the
  // object p points to, on the heap) -> ["*p", "phone", "telno"]
  function segments(name) {
    var arrow = name.indexOf("->");
    if (arrow > 0 && name.charAt(0) !== "(") {
      return ["*" + name.slice(0, arrow)].concat(plainSegments(name.slice(arrow + 2)));
    }
    return plainSegments(name);
  }
  function plainSegments(name) {
    var out = [], start = 0, depth = 0;
    for (var i = 0; i < name.length; i++) {
      var ch = name.charAt(i);
      if ((ch === "." || ch === "[") && depth === 0 && i > start) {
        out.push(name.slice(start, i));
        start = ch === "." ? i + 1 : i;
      }
      if (ch === "[") depth++;
      else if (ch === "]") depth--;
    }
    out.push(name.slice(start));
    return out;
  }
  function lastSegment(name) { var s = segments(name); return s[s.length - 1]; }

  function keyOf(v) {
    return [v.scope, v.call == null ? "" : v.call, v["function"] == null ? "" : v["function"], v.name].join("|");
  }
  function areaOf(v) {
    if (v.scope === "heap") return "h" + v.object_block;   // drawn inside its block
    return v.scope === "frame" ? "f" + v.call : v.scope === "static" ? "s" + v["function"] : "g";
  }

  // What a value shows: {html, text} (text: for the table).
  function shown(v) {
    if (v.kind === "range") {
      var range = fill(w.range, {count: v.count});
      return {html: '<span class="mem-indet">' + esc(range) + "</span>", text: range};
    }
    if (v.indeterminate) {
      return {html: '<span class="mem-indet" title="' + esc(w["indeterminate.title"]) + '">' +
              esc(w.indeterminate) + "</span>", text: w.indeterminate};
    }
    if (v.kind === "text") return {html: quoted(v.value), text: "\u201c" + v.value + "\u201d"};
    if (v.kind !== "pointer" && v.kind !== "reference") return {html: esc(v.value), text: String(v.value)};
    if (v.target === null) return {html: '<span class="mem-null" title="' + esc(w["null.text"]) + '">' +
                                   esc(w["null"]) + "</span>", text: w["null.text"]};
    var html, text;
    if (v.dangling) {
      var block = fill(w.block, {id: v.block}), released = data.blocks[v.block][2];
      html = '<span class="mem-warn">\u26a0 ' + esc(w.dangling) + "</span> " +
        (released != null ? fill(esc(w["dangling.where"]), {block: esc(block), line: lineLink(released)})
                          : esc(block));
      text = released != null ? fill(w["dangling.text"], {block: block, line: released})
                              : fill(w["dangling.bare"], {block: block});
      return {html: html, text: text};
    }
    var verb = v.kind === "reference" ? w.refers_to : w.points_to;
    if (v.unnamed) {
      if (v.text != null) {
        html = "\u2192 " + quoted(v.text);
        text = fill(w.text, {text: "\u201c" + v.text + "\u201d"});
      } else {
        html = text = w.unnamed;
        html = esc(html);
      }
    } else {
      var target = /^block:/.test(v.target) ? fill(w.block, {id: v.target.slice(6)}) : v.target;
      html = "\u2192 " + (/^block:/.test(v.target) ? esc(target) : code(target));
      text = fill(verb, {target: target});
    }
    if (v.dynamic_type) {
      var dynamic = fill(w.dynamic, {type: v.dynamic_type});
      html += ' <span class="mem-dyn">' + esc(dynamic) + "</span>";
      text += ", " + dynamic;
    }
    return {html: html, text: text};
  }

  // One state as boxes, and the rows of its text equivalent.
  function render(stateIndex, previousIndex) {
    var state = data.states[stateIndex];
    var before = {}, blocksBefore = {};
    if (previousIndex != null) {
      data.states[previousIndex].v.forEach(function (i) { before[keyOf(data.values[i])] = i; });
      (data.states[previousIndex].b || []).forEach(function (b) { blocksBefore[b[0]] = JSON.stringify(b); });
    }
    function change(v, i) {
      if (previousIndex == null) return "";
      var k = keyOf(v);
      return !(k in before) ? "new" : before[k] !== i ? "changed" : "";
    }

    var areas = {}, order = [];
    function area(key) {
      if (!areas[key]) {
        var title = key === "g" ? esc(w.globals) : key.charAt(0) === "s"
          ? fill(esc(w.statics), {"function": code(data.statics[key.slice(1)])})
          : fill(esc(w.frame), {"function": code(data.calls[key.slice(1)])});
        areas[key] = {key: key, title: title, roots: [], byName: {}};
        order.push(key);
      }
      return areas[key];
    }
    function node(into, name) {
      var segs = segments(name), parent = null, nodes = into.roots, full = "";
      for (var s = 0; s < segs.length; s++) {
        full = s === 0 ? segs[0] : full + (segs[s].charAt(0) === "[" ? "" : ".") + segs[s];
        var found = null;
        for (var n = 0; n < nodes.length; n++) if (nodes[n].seg === segs[s]) found = nodes[n];
        if (!found) {
          found = {seg: segs[s], full: full, kids: [], parent: parent};
          nodes.push(found);
        }
        parent = found;
        nodes = found.kids;
      }
      return parent;
    }
    state.v.forEach(function (i) {
      var v = data.values[i], n = node(area(areaOf(v)), v.name);
      n.value = v;
      n.index = i;
      n.change = change(v, i);
    });
    (state.x || []).forEach(function (x) {
      var key = x[2] === "frame" ? "f" + x[3] : x[2] === "static" ? "s" + x[3] : "g";
      node(area(key), x[0]).cls = x[1];
    });
    order.sort(function (a, b) {
      var rank = function (k) { return k.charAt(0) === "f" ? 0 : k.charAt(0) === "s" ? 1 : 2; };
      return rank(a) - rank(b) || Number(a.slice(1)) - Number(b.slice(1));
    });

    var ids = 0, registry = {}, pointers = [], table = [];
    function register(name, id) { (registry[name] = registry[name] || []).push(id); }

    function leaf(n, where, root) {
      var v = n.value, id = "mem" + ids++, show = shown(v);
      var label = root ? n.full : n.seg;
      var full = v.name;
      if (v.kind === "range") {
        label += "\u2026" + (root ? v.last : lastSegment(v.last));
        full += "\u2026" + v.last;
      } else {
        register(n.full, id);
      }
      if ((v.kind === "pointer" || v.kind === "reference") && v.target != null) pointers.push([id, v]);
      table.push([where, full, v.type || "", show.text, n.change ? w[n.change] : ""]);
      return '<div class="mem-row' + (n.change ? " mem-" + n.change : "") + (v.dangling ? " mem-dangling" : "") +
        '" id="' + id + '" data-name="' + esc(full) + '"><span class="mem-name">' + esc(label) + '</span><span class="mem-val">' + show.html +
        '</span><span class="mem-type">' + esc(v.type || "") + "</span></div>";
    }
    function box(n, where, root) {
      if (!n.kids.length && n.value) {
        var row = leaf(n, where, root);
        return root ? '<div class="mem-box mem-var">' + row + "</div>" : row;
      }
      var id = "mem" + ids++;
      register(n.full, id);
      if (n.cls) table.push([where, n.full, n.cls, "", ""]);
      var inner = n.kids.map(function (k) { return box(k, where, false); }).join("");
      return '<div class="mem-box mem-obj" id="' + id + '" data-name="' + esc(n.full) + '"><div class="mem-title">' +
        code(root ? n.full : n.seg) + (n.cls ? ' <span class="mem-type">' + esc(n.cls) + "</span>" : "") +
        "</div>" + inner + "</div>";
    }

    var html = [];
    var stack = order.filter(function (k) { return k.charAt(0) === "f"; });
    var rest = order.filter(function (k) { return k.charAt(0) !== "f" && k.charAt(0) !== "h"; });
    function areaHtml(key) {
      var a = areas[key], where = a.title.replace(/<[^>]*>/g, "").replace(/&lt;/g, "<").replace(/&gt;/g, ">")
        .replace(/&quot;/g, '"').replace(/&amp;/g, "&");
      return '<div class="mem-area mem-' + (key.charAt(0) === "f" ? "frame" : "static") + '"><h4>' +
        a.title + "</h4>" +
        a.roots.map(function (n) { return box(n, where, true); }).join("") + "</div>";
    }
    if (stack.length) html.push('<div class="mem-column">' + stack.map(areaHtml).join("") + "</div>");
    var heap = (state.b || []).map(function (b) {
      var id = b[0], info = data.blocks[id], name = fill(w.block, {id: id});
      var changed = previousIndex != null && blocksBefore[id] !== JSON.stringify(b)
        ? (blocksBefore[id] === undefined ? "new" : "changed") : "";
      var by = [], holds = [];
      state.v.forEach(function (i) {
        var v = data.values[i];
        if (v.block === id && v.kind !== "range") {
          by.push(v.name);
          if (!v.dangling && v.target && !/^block:/.test(v.target) && holds.indexOf(v.target) < 0) holds.push(v.target);
        }
      });
      var notes = [], text = [];
      if (b[1] != null && !b[2]) {
        notes.push('<div class="mem-row"><span class="mem-val">' + quoted(b[1]) + "</span></div>");
        text.push("\u201c" + b[1] + "\u201d");
      }
      holds.forEach(function (h) {
        notes.push('<div class="mem-note">' + fill(esc(w.holds), {name: code(h)}) + "</div>");
        text.push(fill(w.holds, {name: h}));
      });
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
      if (areas["h" + id] && !b[2]) {   // the object new made in it, with its members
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
      var v = p[1], to = null;
      if (/^block:/.test(v.target)) to = "mem-block-" + v.target.slice(6);
      else if (registry[v.target] && registry[v.target].length === 1) to = registry[v.target][0];
      else if (!registry[v.target] && v.block != null) to = "mem-block-" + v.block;
      if (to) arrows.push([p[0], to, !!v.dangling]);
    });

    if (!html.length) return '<p class="mem-intro">' + esc(w.empty) + "</p>";
    var rowsHtml = table.map(function (r) {
      return "<tr>" + r.map(function (c, k) { return (k === 1 ? '<th scope="row">' : "<td>") + esc(c) +
        (k === 1 ? "</th>" : "</td>"); }).join("") + "</tr>";
    }).join("");
    return '<div class="mem-diagram"><div class="mem-columns">' + html.join("") + "</div>" +
      '<svg class="mem-arrows" aria-hidden="true" focusable="false"></svg></div>' +
      '<details class="mem-text"><summary>' + esc(w.as_text) + "</summary><div class=\"mem-scroll\"><table><thead><tr>" +
      w.columns.map(function (c) { return '<th scope="col">' + esc(c) + "</th>"; }).join("") +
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

  function show(k) {
    var r = data.rows[k];
    if (!r) return idle();
    current = k;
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
    html = render(r[0], r[1]);
    body.innerHTML = caption + html;
    panel.classList.remove("idle");
    draw();
  }

  function idle() {
    arrows = [];
    current = -1;
    when.textContent = "";
    body.innerHTML = intro;
    panel.classList.add("idle");
  }

  // The row selected: an output line, or a row between them (an event's, else nothing to show).
  function follow() {
    var item = null;
    rows.forEach(function (row) { if (row.getAttribute("aria-selected") === "true") item = row; });
    if (item) show(rows.indexOf(item));
    else idle();
  }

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
  follow();
})();
