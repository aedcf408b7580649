// The workbench's page: an editor, a box for standard input and Run (Ctrl+Enter). A run is
// one POST to the server, answered line by line in JSON: progress, then the run's page (shown
// in a frame beside the editor) or its refusal (one line), with the compiler's diagnostics,
// which the editor marks on their lines. A second Run ends the first on the server; this
// script ignores what an earlier run still says. Every word comes from the page's table.
(function () {
  "use strict";
  var table = JSON.parse(document.getElementById("workbench-words").textContent);
  var lang = "en";          // the language shown, as page.js announces it
  var $ = function (id) { return document.getElementById(id); };
  var statusLine = $("status"), runButton = $("run"), stdin = $("stdin");
  var lessonSelect = $("lesson");
  var lesson = null;        // the lesson whose source was loaded, compared with the changed run
  var generation = 0;       // the latest Run; messages of an earlier one are not shown
  var ticking = null;
  var shown = {run: null, lesson: null, compare: null};
  var view = "run";
  var status = {key: "", values: {}, kind: ""};

  function words(key, values) {
    var text = (table[lang] && table[lang][key]) || table.en[key] || key;
    return text.replace(/\{(\w+)\}/g, function (whole, name) {
      return values && Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole;
    });
  }

  // ---------------------------------------------------------------- the editor
  var editor = null, markers = [];
  var plain = $("plain-editor");
  if (window.ace) {
    window.ace.config.set("basePath", "editor");
    editor = window.ace.edit("editor", {
      mode: "ace/mode/c_cpp", useWorker: false, showPrintMargin: false, fontSize: 14, tabSize: 4,
      useSoftTabs: true, wrap: false
    });
    var dark = window.matchMedia && window.matchMedia("(prefers-color-scheme: dark)");
    var theme = function () { editor.setTheme(dark && dark.matches ? "ace/theme/tomorrow_night" : "ace/theme/textmate"); };
    theme();
    if (dark && dark.addEventListener) dark.addEventListener("change", theme);
    editor.commands.addCommand({name: "run", bindKey: {win: "Ctrl-Enter", mac: "Command-Enter|Ctrl-Enter"}, exec: run});
  } else {
    $("editor").hidden = true;
    plain.hidden = false;
  }
  function source() { return editor ? editor.getValue() : plain.value; }
  function setSource(text) {
    if (editor) { editor.setValue(text, -1); editor.session.getUndoManager().reset(); }
    else plain.value = text;
  }

  function diagnosticsShown(list) {
    list = list || [];
    var items = $("diagnostic-list");
    items.textContent = "";
    $("diagnostics").hidden = list.length === 0;
    if (editor) {
      var Range = window.ace.require("ace/range").Range;
      markers.forEach(function (id) { editor.session.removeMarker(id); });
      markers = [];
      editor.session.setAnnotations(list.filter(function (d) { return d.line; }).map(function (d) {
        return {row: d.line - 1, column: (d.column || 1) - 1, text: words(d.kind) + ": " + d.message,
                type: d.kind === "warning" ? "warning" : d.kind === "note" ? "info" : "error"};
      }));
      list.forEach(function (d) {
        if (d.line && d.kind !== "note")
          markers.push(editor.session.addMarker(new Range(d.line - 1, 0, d.line - 1, 1),
                                                "wb-line-" + (d.kind === "warning" ? "warning" : "error"), "fullLine"));
      });
    }
    list.forEach(function (d) {
      var item = document.createElement("li");
      item.className = "diagnostic " + (d.kind === "warning" ? "warning" : d.kind === "note" ? "note" : "error");
      var where = d.line ? words("line_n", {line: d.line}) + ": " : "";
      var button = document.createElement(d.line ? "button" : "span");
      button.textContent = where + words(d.kind) + ": " + d.message;
      if (d.line) {
        button.type = "button";
        button.setAttribute("data-line", d.line);
        button.addEventListener("click", function () {
          if (editor) { editor.gotoLine(d.line, (d.column || 1) - 1, true); editor.focus(); }
        });
      }
      item.appendChild(button);
      items.appendChild(item);
    });
  }

  // ---------------------------------------------------------------- what is said and shown
  function say(key, values, kind) {
    status = {key: key, values: values || {}, kind: kind || ""};
    statusLine.textContent = key ? words(key, values) : "";
    statusLine.className = "status " + (kind || "");
  }

  function withLang(url) { return url ? url + "?lang=" + lang : null; }

  function showFrames() {
    var frames = {run: $("run-frame"), lesson: $("lesson-frame"), compare: $("compare-frame")};
    var wanted = {run: view === "run" || view === "side", lesson: view === "side" || (!shown.run && !!shown.lesson),
                  compare: view === "compare"};
    Object.keys(frames).forEach(function (which) {
      var frame = frames[which], url = withLang(shown[which]);
      var on = wanted[which] && !!url;
      if (on && frame.getAttribute("src") !== url) frame.setAttribute("src", url);
      frame.hidden = !on;
    });
    $("frames").className = "frames" + (view === "side" && shown.run && shown.lesson ? " side" : "");
    $("empty").hidden = !!(shown.run || shown.lesson);
    $("views").hidden = !(shown.run && shown.lesson);
    document.querySelectorAll("[data-view]").forEach(function (button) {
      var which = button.getAttribute("data-view");
      button.hidden = which === "compare" && !shown.compare;
      button.setAttribute("aria-pressed", String(which === view));
    });
  }
  document.querySelectorAll("[data-view]").forEach(function (button) {
    button.addEventListener("click", function () { view = button.getAttribute("data-view"); showFrames(); });
  });

  // ---------------------------------------------------------------- a run
  function stopTicking() { if (ticking) { clearInterval(ticking); ticking = null; } }

  function received(message, started) {
    if (message.progress === "build") say("progress_build", {}, "busy");
    else if (message.progress === "trace") {
      diagnosticsShown(message.diagnostics);
      var tick = function () {
        say("progress_trace", {seconds: Math.round((Date.now() - started) / 1000)}, "busy");
      };
      tick();
      ticking = setInterval(tick, 1000);
    } else if (message.page) {
      stopTicking();
      diagnosticsShown(message.diagnostics);
      shown = {run: message.page, lesson: message.lesson, compare: message.compare};
      if (view === "compare" && !shown.compare) view = "run";
      showFrames();
      say("done", {seconds: message.seconds.toFixed(1)}, "done");
    } else if (message.refused) {
      stopTicking();
      diagnosticsShown(message.diagnostics);
      say(message.refused.key, Object.assign({text: message.refused.text}, message.refused.values), "refused");
    } else if (message.cancelled) {
      stopTicking();
      say("cancelled", {}, "refused");
    }
  }

  function run() {
    var mine = ++generation, started = Date.now();
    stopTicking();
    say("progress_build", {}, "busy");
    var body = JSON.stringify({source: source(), stdin: stdin.value, lesson: lesson});
    fetch("run", {method: "POST", body: body, headers: {"Content-Type": "application/json"}, cache: "no-store"})
      .then(function (response) {
        if (!response.ok || !response.body) throw new Error(String(response.status));
        var reader = response.body.getReader(), decoder = new TextDecoder(), pending = "";
        function read() {
          return reader.read().then(function (chunk) {
            if (chunk.done) return;
            pending += decoder.decode(chunk.value, {stream: true});
            var lines = pending.split("\n");
            pending = lines.pop();
            lines.forEach(function (line) {
              if (line && mine === generation) received(JSON.parse(line), started);
            });
            return read();
          });
        }
        return read();
      })
      .catch(function () { if (mine === generation) { stopTicking(); say("failed", {}, "refused"); } });
  }
  runButton.addEventListener("click", run);
  [stdin, plain].forEach(function (box) {
    box.addEventListener("keydown", function (event) {
      if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) { event.preventDefault(); run(); }
    });
  });

  // ---------------------------------------------------------------- lessons
  function openLesson(name) {
    lesson = name || null;
    shown = {run: null, lesson: lesson ? "tour/" + encodeURIComponent(lesson) + ".html" : null, compare: null};
    view = "run";
    diagnosticsShown([]);
    say("", {});
    showFrames();
    if (!lesson) { setSource(""); return; }
    fetch("lesson/" + encodeURIComponent(lesson), {cache: "no-store"})
      .then(function (response) { if (!response.ok) throw new Error(String(response.status)); return response.text(); })
      .then(setSource)
      .catch(function () { say("no_lesson", {}, "refused"); });
  }
  fetch("lessons", {cache: "no-store"}).then(function (response) { return response.json(); }).then(function (names) {
    names.forEach(function (name) {
      var option = document.createElement("option");
      option.value = name;
      option.textContent = name;
      lessonSelect.appendChild(option);
    });
    var asked = new URLSearchParams(window.location.search).get("lesson");
    if (asked && names.indexOf(asked) >= 0) { lessonSelect.value = asked; openLesson(asked); }
  }).catch(function () { /* no lessons listed: one's own program only */ });
  lessonSelect.addEventListener("change", function () { openLesson(lessonSelect.value); });

  // ---------------------------------------------------------------- the language
  // Chosen by page.js's switch (the address left as it is): the page's words in it, the frames anew.
  document.addEventListener("tour:lang", function (event) {
    lang = event.detail.lang;
    document.querySelectorAll("[data-w]").forEach(function (element) {
      element.textContent = words(element.getAttribute("data-w"));
    });
    document.querySelectorAll("[data-w-title]").forEach(function (element) {
      element.title = words(element.getAttribute("data-w-title"));
    });
    $("views").setAttribute("aria-label", words("view"));
    if (editor) editor.setOption("textInputAriaLabel", words("source"));
    document.title = words("title");
    if (status.key) say(status.key, status.values, status.kind);
    var shownBefore = [$("run-frame"), $("lesson-frame"), $("compare-frame")];
    shownBefore.forEach(function (frame) { frame.removeAttribute("src"); });
    showFrames();
  });
  tourPage.start({address: false});
  if (editor) editor.focus();
})();
