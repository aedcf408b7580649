// The source's comments: a Japanese page shows them in Japanese (comments.css), and its switch
// shows them in the original English, or in Japanese again.
(function () {
  "use strict";
  var button = document.getElementById("comments-original");
  var source = document.getElementById("src");
  if (!button || !source) return;
  button.addEventListener("click", function () {
    var original = button.getAttribute("aria-pressed") !== "true";
    button.setAttribute("aria-pressed", String(original));
    source.classList.toggle("original", original);
  });
})();
