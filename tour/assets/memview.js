// The drawing of memory at one moment of a run, from the trace's model (memory_view.py):
// frames, statics and globals, and the heap, each object a box of its members, pointers
// as arrows drawn once the boxes are laid out. Nothing here parses a name: the cells are
// drawn from their parents and areas. Used by the memory panel of a program page
// (memory.js) and by the two panels of a comparison page (compare.js).
//
//   var view = tourMemoryView(data, {ids: "a-", lines: "aL"});
//   view.words(w); element.innerHTML = view.render(moment, previous); view.draw(element);
//
// Each function below takes the view's state: its data, the prefix of its ids (two views on
// one page), the prefix of a source line's id, its words, and what the moment drawn needs
// again (the arrows to draw, the cells the program reaches by another name).
(function () {
  "use strict";
  var SVG = "http://www.w3.org/2000/svg";

  // A view of one run's memory, drawn moment by moment.
  window.tourMemoryView = function (data, options) {
    window.tourMemoryView.expand(data);
    var view = {
      data: data,
      ids: (options && options.ids) || "",       // before every element id, two views on one page
      lines: (options && options.lines) || "L",  // a source line's id, before its number
      w: data.words.en,
      arrows: [],        // [from id, to id, dangling] of the moment drawn
      reached: {}        // cell -> how the program reaches it at the moment drawn, where its own name does not
    };
    return {
      render: function (moment, previous) { return render(view, moment, previous); },
      draw: function (body) { draw(view, body); },
      words: function (words) { view.w = words; }
    };
  };

  // The markup helpers the memory panel's scripts share: text escaped, a template filled, code.
  function esc(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
      .replace(/"/g, "&quot;");
  }
  // A template's {names} filled.
  function fill(template, values) {
    return template.replace(/\{(\w+)\}/g, function (all, name) { return values[name]; });
  }
  // A name of the program, as code.
  function code(text) { return "<code>" + esc(text) + "</code>"; }
  window.tourMemoryView.text = {esc: esc, fill: fill, code: code};

  // A text in the quotation marks of the panel's language: “…” or 「…」.
  function quote(view, text) { return fill(view.w.quote, {text: text}); }
  // The same, as HTML.
  function quoted(view, text) { return esc(quote(view, text)); }
  // A link to a source line.
  function lineLink(view, n) { return '<a href="#' + view.lines + n + '">' + n + "</a>"; }
  // The order of the areas: frames, statics, globals, the heap.
  function areaRank(k) { var c = k.charAt(0); return c === "f" ? 0 : c === "s" ? 1 : c === "g" ? 2 : 3; }

  // What a reader calls a cell: built from the labels of the cells it is part of.
  function fullName(view, c) {
    if (view.reached[c] != null) return view.reached[c];
    // an object on the heap that no name of the program's reaches is called by its type: (Node)
    var cell = view.data.cells[c], parent = cell[0], label = cell[1] == null ? "(" + cell[2] + ")" : cell[1];
    if (parent == null) return label;
    var whole = fullName(view, parent);
    if (cell[5]) return fill(view.w.base_part, {cls: label, name: whole});
    return label.charAt(0) === "[" ? whole + label : whole + "." + label;
  }
  // {cell: value} of a moment; null for none.
  function cellsOf(data, moment) {
    var out = {};
    if (moment == null) return null;
    data.snapshots[data.moments[moment]][0].forEach(function (cv) { out[cv[0]] = cv[1]; });
    return out;
  }
  // The heap's blocks of a moment.
  function blocksOf(data, moment) { return moment == null ? [] : data.snapshots[data.moments[moment]][1]; }

  // What a value shows: {html, text} (text: for the table).
  function shown(view, v, kind) {
    return shownUnknown(view, v, kind) || shownPlain(view, v, kind) || shownNoTarget(view, v, kind) ||
      shownReleased(view, v) || shownTarget(view, v, kind);
  }
  // A range of cells not shown one by one, or a value being written or not yet set.
  function shownUnknown(view, v, kind) {
    var w = view.w;
    if (kind === "range") {
      var range = fill(w.range, {count: v.count});
      return {html: '<span class="mem-indet">' + esc(range) + "</span>", text: range};
    }
    if (v.changing) {
      return {html: '<span class="mem-indet" title="' + esc(w["changing.title"]) + '">' + esc(w.changing) + "</span>",
              text: w.changing};
    }
    if (v.indeterminate) {
      return {html: '<span class="mem-indet" title="' + esc(w["indeterminate.title"]) + '">' +
              esc(w.indeterminate) + "</span>", text: w.indeterminate};
    }
    return null;
  }
  // A text, or a value that points to nothing (a number, a character, ...).
  function shownPlain(view, v, kind) {
    if (kind === "text") return {html: quoted(view, v.value), text: quote(view, v.value)};
    if (kind !== "pointer" && kind !== "reference") return {html: esc(v.value), text: String(v.value)};
    return null;
  }
  // A pointer or a reference to no object: no elements, null, or a reference made from a null pointer.
  function shownNoTarget(view, v, kind) {
    var w = view.w, data = view.data;
    if (v.target !== null) return null;
    if (v.elements === 0) return {html: esc(w.no_elements), text: w.no_elements};
    if (kind === "reference") {   // no object: say why, where the trace knows
      var made = v.null_reference, why = made
        ? fill(w["null.returned"], {"function": data.calls[made.call], local: made.local}) : w["null.reference"];
      var marked = made ? fill(esc(w["null.returned"]), {"function": code(data.calls[made.call]), local: code(made.local)})
                        : esc(why);
      return {html: '<span class="mem-warn">\u26a0 ' + marked + "</span>", text: why};
    }
    return {html: '<span class="mem-null" title="' + esc(w["null.text"]) + '">' + esc(w["null"]) + "</span>",
            text: w["null.text"]};
  }
  // A pointer into a block released here, or one that dangles: where what it pointed to was released or ended.
  function shownReleased(view, v) {
    var w = view.w, data = view.data, html, text;
    if (v.released_by != null) {
      var own = fill(w.block, {id: v.block});
      html = esc(own) + ' <span class="mem-note-inline">' + esc(w.released_here) + "</span>";
      return {html: html, text: own + ", " + w.released_here};
    }
    if (v.dangling && v.block != null && v.ended == null) {
      var block = fill(w.block, {id: v.block}), released = data.blocks[v.block][2];
      html = '<span class="mem-warn">\u26a0 ' + esc(w.dangling) + "</span> " +
        (released != null ? fill(esc(w["dangling.where"]), {block: esc(block), line: lineLink(view, released)})
                          : esc(block));
      text = released != null ? fill(w["dangling.text"], {block: block, line: released})
                              : fill(w["dangling.bare"], {block: block});
      return {html: html, text: text};
    }
    if (v.dangling && v.returned) {
      return {html: '<span class="mem-warn">\u26a0 ' + esc(w.dangling) + "</span> " + esc(w.returned),
              text: w["returned.text"]};
    }
    if (!v.dangling) return null;
    var ended = data.objects[v.ended] || ["?", null];
    html = '<span class="mem-warn">\u26a0 ' + esc(w.dangling) + "</span> " + (ended[1] != null
      ? fill(esc(w["ended.where"]), {name: code(ended[0]), line: lineLink(view, ended[1])})
      : fill(esc(w["ended.bare"]), {name: code(ended[0])}));
    text = ended[1] != null ? fill(w["ended.text"], {name: ended[0], line: ended[1]})
                            : fill(w["ended.bare"], {name: ended[0]});
    return {html: html, text: text};
  }
  // What a pointer or a reference leads to, its dynamic type, and what a library object holds.
  function shownTarget(view, v, kind) {
    var w = view.w, html, text, t = v.target || {};
    var verb = v.kind === "reference" || kind === "reference" ? w.refers_to : w.points_to;
    if (t.unseen) {
      if (v.text != null) {
        html = "\u2192 " + quoted(view, v.text);
        text = fill(w.text, {text: quote(view, v.text)});
      } else {
        text = w.unnamed;
        html = esc(text);
      }
    } else if (t.block != null) {
      var name = fill(w.block, {id: t.block});
      html = "\u2192 " + esc(name);
      text = fill(verb, {target: name});
    } else {
      var target = fullName(view, t.storage);
      html = "\u2192 " + code(target);
      text = fill(verb, {target: target});
    }
    if (v.dynamic_type) {
      var dynamic = fill(w.dynamic, {type: v.dynamic_type});
      html += ' <span class="mem-dyn">' + esc(dynamic) + "</span>";
      text += w.value_join + dynamic;
    }
    // what a library object holds besides the pointer: a container's size, a shared object's owners
    [["elements", v.elements], ["owners", v.owners]].forEach(function (held) {
      if (held[1] == null) return;
      var said = fill(w[held[0]], {count: held[1]}), title = w[held[0] + ".title"];
      html += ' <span class="mem-dyn"' + (title ? ' title="' + esc(title) + '"' : "") + ">" + esc(said) + "</span>";
      text += w.value_join + said;
    });
    return {html: html, text: text};
  }

  // The heap's blocks in the order pointers reach them, from the variables on: a list reads from its
  // head down, each node's arrow to the box below it; blocks no pointer reaches come last, by number.
  function reachOrder(data, blocks, now, nodes) {
    var rank = {}, next = 0, within = {};
    var cells = Object.keys(now).map(Number).sort(function (a, b) {
      return areaRank(data.cells[a][6]) - areaRank(data.cells[b][6]) || a - b;
    });
    // The block a pointer cell leads into ranked, and the pointers inside it followed.
    function reach(c) {
      var v = data.values[now[c]], t = v.target || {}, id = null;
      if (t.storage != null && nodes[t.storage] && data.cells[t.storage][6].charAt(0) === "h")
        id = Number(data.cells[t.storage][6].slice(1));
      else if (t.block != null) id = t.block;
      if (id != null && !(id in rank)) {   // each chain followed to its end before the next variable's
        rank[id] = next++;
        (within["h" + id] || []).forEach(reach);
      }
    }
    var pointers = cells.filter(function (c) { return data.cells[c][3] === "pointer" || data.cells[c][3] === "reference"; });
    pointers.forEach(function (c) {
      if (data.cells[c][6].charAt(0) === "h") (within[data.cells[c][6]] = within[data.cells[c][6]] || []).push(c);
    });
    pointers.forEach(function (c) { if (data.cells[c][6].charAt(0) !== "h") reach(c); });
    function key(b) {   // then the live blocks no pointer reaches (a map's other nodes), then the released
      return b[0] in rank ? rank[b[0]] : next + (b[2] ? blocks.length : 0) + b[0];
    }
    return blocks.slice().sort(function (a, b) { return key(a) - key(b); });
  }

  // What a cell's mark says, against the moment compared with: new, changed, now dangling.
  function change(data, c, now, before) {
    if (!before) return "";
    if (!(c in before)) return "new";
    if (before[c] === now[c]) return "";
    var v = data.values[now[c]], was = data.values[before[c]];
    if (v.dangling && !was.dangling) return "now_dangling";
    if (v.dangling && was.dangling) return "";   // its bytes are as they were: what it pointed to is gone
    if (v.released_by != null && was.released_by == null) return "released_here";
    return "changed";
  }

  // One moment as boxes, and the rows of its text equivalent; previous: the moment its marks compare with.
  function render(view, moment, previous) {
    var data = view.data, now = cellsOf(data, moment), before = cellsOf(data, previous);
    view.reached = {};
    var names = moment == null ? null : (data.snapshot_names || {})[data.moments[moment]];
    (names == null ? [] : data.names[names]).forEach(function (pair) { view.reached[pair[0]] = pair[1]; });
    // what the boxes of the moment are drawn from, and what drawing them collects
    var drawn = {view: view, now: now, before: before, nodes: {}, areas: {}, order: [], pointers: [], table: []};
    placeCells(drawn);
    var html = [];
    var stack = drawn.order.filter(function (k) { return k.charAt(0) === "f"; });
    var rest = drawn.order.filter(function (k) { return k.charAt(0) === "s" || k.charAt(0) === "g"; });
    if (stack.length) {
      html.push('<div class="mem-column">' + stack.map(function (k) { return areaHtml(drawn, k); }).join("") + "</div>");
    }
    var blocksBefore = {};
    blocksOf(data, previous).forEach(function (b) { blocksBefore[b[0]] = JSON.stringify(b); });
    var heap = reachOrder(data, blocksOf(data, moment), now, drawn.nodes).map(function (b) {
      return blockHtml(drawn, b, blocksBefore);
    });
    var side = rest.map(function (k) { return areaHtml(drawn, k); });
    if (heap.length) side.push('<div class="mem-area mem-heap"><h4>' + esc(view.w.heap) + "</h4>" + heap.join("") + "</div>");
    if (side.length) html.push('<div class="mem-column">' + side.join("") + "</div>");
    view.arrows = arrowsOf(drawn);
    if (!html.length) return '<p class="mem-intro">' + esc(view.w.empty) + "</p>";
    return '<div class="mem-diagram"><div class="mem-columns">' + html.join("") + "</div>" +
      '<svg class="mem-arrows" aria-hidden="true" focusable="false"></svg></div>' + tableHtml(view.w, drawn.table);
  }

  // Each cell of the moment a node, under its parent's or in its area (a frame, the statics of a
  // function, the globals, a heap block), the areas in the order they are drawn.
  function placeCells(drawn) {
    var view = drawn.view, data = view.data, w = view.w;
    // The area of a key, made the first time it is asked for.
    function area(key) {
      if (!drawn.areas[key]) {
        var kind = key.charAt(0), id = key.slice(1), title;
        if (kind === "g") title = esc(w.globals);
        else if (kind === "s") title = fill(esc(w.statics), {"function": code(data.statics[id])});
        else if (kind === "f") title = fill(esc(w.frame), {"function": code(data.calls[id])});
        else title = "";
        drawn.areas[key] = {key: key, title: title, roots: []};
        drawn.order.push(key);
      }
      return drawn.areas[key];
    }
    var nodes = drawn.nodes;
    Object.keys(drawn.now).map(Number).sort(function (a, b) { return a - b; }).forEach(function (c) {
      var cell = data.cells[c];
      nodes[c] = {cell: c, kids: [], v: drawn.now[c], value: data.values[drawn.now[c]],
                  change: change(data, c, drawn.now, drawn.before)};
      if (cell[0] != null && nodes[cell[0]]) nodes[cell[0]].kids.push(nodes[c]);
      else area(cell[6]).roots.push(nodes[c]);
    });
    drawn.order.sort(function (a, b) { return areaRank(a) - areaRank(b) || Number(a.slice(1)) - Number(b.slice(1)); });
  }

  // A cell that holds a value: its row, and its row of the table; a pointer's arrow to draw.
  function leaf(drawn, n, where, root) {
    var view = drawn.view, w = view.w, cell = view.data.cells[n.cell], v = n.value;
    var show = shown(view, v, cell[3]), id = view.ids + "mc" + n.cell;
    var label = root ? fullName(view, n.cell) : cell[1], full = fullName(view, n.cell);
    if (cell[3] === "range") {
      label += "\u2026" + v.last;
      full += "\u2026" + v.last;
    }
    if ((cell[3] === "pointer" || cell[3] === "reference") && v.target && v.ended == null) drawn.pointers.push([id, v]);
    drawn.table.push([where, full, cell[2], show.text, n.change ? w[n.change] : ""]);
    var bad = v.dangling ? " mem-dangling" : "";
    return '<div class="mem-row' + (n.change ? " mem-" + n.change.replace("_", "-") : "") + bad + '" id="' + id +
      '" data-name="' + esc(full) + '"><span class="mem-name">' + esc(label) + '</span><span class="mem-val">' + show.html +
      '</span><span class="mem-type">' + esc(cell[2]) + "</span></div>";
  }
  // A cell's box: an object's or an array's with the boxes of its members, else its row.
  function box(drawn, n, where, root) {
    var view = drawn.view, w = view.w, cell = view.data.cells[n.cell];
    if (cell[3] !== "struct" && cell[3] !== "array") {
      var row = leaf(drawn, n, where, root);
      return root ? '<div class="mem-box mem-var">' + row + "</div>" : row;
    }
    var title = cell[5] ? fill(w.base_title, {cls: cell[1]}) : root ? fullName(view, n.cell) : cell[1];
    var made = root && cell[7] ? ' <span class="mem-note-inline">' + fill(esc(w.parameter_of), {"function": code(cell[7])}) + "</span>" : "";
    if (cell[4]) drawn.table.push([where, fullName(view, n.cell), cell[4], "", n.change === "new" ? w["new"] : ""]);
    var inner = n.kids.map(function (k) { return box(drawn, k, where, false); }).join("");
    if (!inner) inner = '<div class="mem-note">' + esc(w.no_members) + "</div>";
    return '<div class="mem-box mem-obj' + (cell[5] ? " mem-base" : "") + (n.change === "new" ? " mem-new" : "") +
      '" id="' + view.ids + 'mc' + n.cell + '" data-name="' + esc(fullName(view, n.cell)) + '"><div class="mem-title">' + (cell[5] ? esc(title) : code(title)) +
      (cell[4] && !cell[5] ? ' <span class="mem-type">' + esc(cell[4]) + "</span>" : "") + made + "</div>" + inner + "</div>";
  }
  // The text of some HTML.
  function plain(html) {
    return html.replace(/<[^>]*>/g, "").replace(/&lt;/g, "<").replace(/&gt;/g, ">")
      .replace(/&quot;/g, '"').replace(/&amp;/g, "&");
  }
  // A frame's, the statics' or the globals' area, with the boxes of its cells.
  function areaHtml(drawn, key) {
    var a = drawn.areas[key];
    return '<div class="mem-area mem-' + (key.charAt(0) === "f" ? "frame" : "static") + '"><h4>' + a.title + "</h4>" +
      a.roots.map(function (n) { return box(drawn, n, plain(a.title), true); }).join("") + "</div>";
  }

  // A heap block's box: its text, where it was allocated and released, who points into it, its objects.
  function blockHtml(drawn, b, blocksBefore) {
    var view = drawn.view, w = view.w, id = b[0], info = view.data.blocks[id], name = fill(w.block, {id: id});
    var changed = drawn.before && blocksBefore[id] !== JSON.stringify(b)
      ? (blocksBefore[id] === undefined ? "new" : "changed") : "";
    var notes = [], text = [];
    // A note of the block, and its text for the table (none: nothing to add).
    function note(html, said) { notes.push(html); if (said != null) text.push(said); }
    if (b[1] != null && !b[2]) note('<div class="mem-row"><span class="mem-val">' + quoted(view, b[1]) + "</span></div>", quote(view, b[1]));
    if (info[1] != null) {
      note('<div class="mem-note">' + fill(esc(w.allocated), {line: lineLink(view, info[1])}) + "</div>",
           fill(w.allocated, {line: info[1]}));
    }
    if (b[2]) {
      note('<div class="mem-note mem-bad">' + (info[2] != null ? fill(esc(w.released), {line: lineLink(view, info[2])})
                                                               : esc(w["released.bare"])) + "</div>",
           info[2] != null ? fill(w.released, {line: info[2]}) : w["released.bare"]);
    }
    var by = pointersInto(drawn, id);
    if (by.length) {
      note('<div class="mem-note">' + fill(esc(w.shared), {names: by.map(code).join(esc(w.value_join))}) + "</div>",
           fill(w.shared, {names: by.join(w.value_join)}));
    }
    if (drawn.areas["h" + id] && !b[2]) {   // the objects in it, with their members
      note(drawn.areas["h" + id].roots.map(function (n) { return box(drawn, n, w.heap, true); }).join(""), null);
    }
    var size = fill(w.bytes, {size: info[0]});
    drawn.table.push([w.heap, name, size, text.join(w.notes_join), changed ? w[changed] : ""]);
    return '<div class="mem-box mem-block' + (b[2] ? " mem-released" : "") + (changed ? " mem-" + changed : "") +
      '" id="' + view.ids + 'mem-block-' + id + '"><div class="mem-title">' + esc(name) + ' <span class="mem-type">' + esc(size) +
      "</span></div>" + notes.join("") + "</div>";
  }
  // The names of the cells that point into a block (a range's cells not among them).
  function pointersInto(drawn, id) {
    var view = drawn.view, data = view.data, by = [];
    Object.keys(drawn.now).forEach(function (c) {
      var v = data.values[drawn.now[c]];
      if (v.block === id && data.cells[c][3] !== "range") by.push(fullName(view, Number(c)));
    });
    return by;
  }
  // The arrows of the moment: [from id, to id, dangling], each to the box of what its pointer leads to.
  function arrowsOf(drawn) {
    var ids = drawn.view.ids, arrows = [];
    drawn.pointers.forEach(function (p) {
      var t = p[1].target, to = null;
      if (t.storage != null && drawn.nodes[t.storage]) to = ids + "mc" + t.storage;
      else if (t.block != null) to = ids + "mem-block-" + t.block;
      else if (p[1].block != null) to = ids + "mem-block-" + p[1].block;
      if (to) arrows.push([p[0], to, !!p[1].dangling]);
    });
    return arrows;
  }
  // The text equivalent of the boxes: a table of [where, name, type, value, change] per row.
  function tableHtml(w, table) {
    var rowsHtml = table.map(function (r) {
      return "<tr>" + r.map(function (c, k) { return (k === 1 ? '<th scope="row">' : "<td>") + esc(c) +
        (k === 1 ? "</th>" : "</td>"); }).join("") + "</tr>";
    }).join("");
    var columns = w.columns.slice(0, 4).concat([w.since]);
    return '<details class="mem-text"><summary>' + esc(w.as_text) + "</summary><div class=\"mem-scroll\"><table><thead><tr>" +
      columns.map(function (c) { return '<th scope="col">' + esc(c) + "</th>"; }).join("") +
      "</tr></thead><tbody>" + rowsHtml + "</tbody></table></div></details>";
  }

  // The arrows, from the right edge of a pointer's row to the box it points to.
  function draw(view, body) {
    var diagram = body.querySelector(".mem-diagram");
    if (!diagram) return;
    var svg = diagram.querySelector("svg");
    while (svg.firstChild) svg.removeChild(svg.firstChild);
    var origin = diagram.getBoundingClientRect();
    svg.appendChild(arrowHeads(view.ids));
    // Every box measured first, then every path drawn: one layout, not one per arrow.
    var boxes = view.arrows.map(function (arrow) {
      var from = document.getElementById(arrow[0]), to = document.getElementById(arrow[1]);
      return from && to ? [from.getBoundingClientRect(), to.getBoundingClientRect()] : null;
    });
    // The outer boxes, so that an arrow looping back to its own column goes round every box it passes.
    var outer = Array.prototype.map.call(diagram.querySelectorAll(".mem-area > .mem-box, .mem-area > .mem-block"),
                                         function (element) { return element.getBoundingClientRect(); });
    var loops = {count: 0};
    view.arrows.forEach(function (arrow, k) {
      if (!boxes[k]) return;
      var path = arrowPath(boxes[k][0], boxes[k][1], origin, outer, loops);
      if (path) drawArrow(svg, view.ids, arrow, path);
    });
  }
  // The two heads of the arrows, a pointer's and a dangling pointer's.
  function arrowHeads(ids) {
    var defs = document.createElementNS(SVG, "defs");
    ["ok", "bad"].forEach(function (kind) {
      var marker = document.createElementNS(SVG, "marker");
      marker.setAttribute("id", ids + "mem-head-" + kind);
      marker.setAttribute("viewBox", "0 0 10 10");
      marker.setAttribute("refX", "9");
      marker.setAttribute("refY", "5");
      marker.setAttribute("markerWidth", "5");   // times the line's width: a thicker arrow, a bigger head
      marker.setAttribute("markerHeight", "5");
      marker.setAttribute("orient", "auto-start-reverse");
      var head = document.createElementNS(SVG, "path");
      head.setAttribute("d", "M0 0L10 5L0 10z");
      head.setAttribute("class", "mem-head-" + kind);
      marker.appendChild(head);
      defs.appendChild(marker);
    });
    return defs;
  }
  // The right edge of the outer boxes beside the stretch from y1 to y2 left of `left`.
  function clear(outer, origin, left, y1, y2) {
    var right = left;
    outer.forEach(function (r) {
      if (r.left - origin.left < left && r.bottom - origin.top > y1 && r.top - origin.top < y2) {
        right = Math.max(right, r.right - origin.left);
      }
    });
    return right;
  }
  // The path of an arrow from box a to box b: {d, ex, ey, sx}, or null where it would be no arrow at all.
  function arrowPath(a, b, origin, outer, loops) {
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
      if (Math.abs(ey - sy) < 4 && Math.abs(ex - sx) < 4) return null;
      // each loop a lane of its own beyond the boxes it passes: the pointers of an array spread out
      var cx = clear(outer, origin, Math.max(sx, ex), Math.min(sy, ey), Math.max(sy, ey)) + 14 + 8 * (loops.count++ % 6);
      var r = Math.min(6, Math.abs(ey - sy) / 2), down = ey >= sy ? 1 : -1;
      d = "M" + sx + " " + sy + "H" + (cx - r) + "Q" + cx + " " + sy + " " + cx + " " + (sy + down * r) +
        "V" + (ey - down * r) + "Q" + cx + " " + ey + " " + (cx - r) + " " + ey + "H" + ex;
    }
    return {d: d, ex: ex, ey: ey, sx: sx};
  }
  // One arrow drawn, a dangling one red and marked.
  function drawArrow(svg, ids, arrow, p) {
    var path = document.createElementNS(SVG, "path");
    path.setAttribute("d", p.d);
    path.setAttribute("class", "mem-arrow" + (arrow[2] ? " mem-arrow-bad" : ""));
    path.setAttribute("marker-end", "url(#" + ids + "mem-head-" + (arrow[2] ? "bad" : "ok") + ")");
    path.setAttribute("data-from", arrow[0]);
    path.setAttribute("data-to", arrow[1]);
    svg.appendChild(path);
    if (arrow[2]) {
      var mark = document.createElementNS(SVG, "text");
      mark.setAttribute("x", p.ex + (p.ex > p.sx ? -22 : 6));
      mark.setAttribute("y", p.ey - 6);
      mark.setAttribute("class", "mem-warn-mark");
      mark.textContent = "\u26a0";
      svg.appendChild(mark);
    }
  }

  // The data as memory_view.py writes it, compact, made whole once: each cell from its shape
  // ([parent, label, type, kind, class, base, area, parameter of]), each snapshot from the one
  // before it where it holds only what changed, and each call's function by its signature.
  window.tourMemoryView.expand = function (data) {
    if (data.expanded) return data;
    data.cells = data.cells.map(function (c, i) {
      var s = data.shapes[c[0]];
      return [s[0] == null ? null : i - s[0], s[1], s[2], s[3], s[4], s[5], c[1], s[6]];
    });
    var before = null;
    data.snapshots = data.snapshots.map(function (s) {
      if (s.length === 3) {
        var now = {};
        before[0].forEach(function (pair) { now[pair[0]] = pair[1]; });
        s[2].forEach(function (c) { delete now[c]; });
        s[0].forEach(function (pair) { now[pair[0]] = pair[1]; });
        var cells = Object.keys(now).map(Number).sort(function (a, b) { return a - b; });
        s = [cells.map(function (c) { return [c, now[c]]; }), s[1]];
      }
      before = s;
      return s;
    });
    data.calls = data.call_functions.map(function (f) { return data.functions[f]; });
    data.expanded = true;
    return data;
  };
})();
