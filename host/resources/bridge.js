// Injected into the interface's page before any of its own scripts run. Defines
// window.tessaronBridge at once and queues calls until the web channel is connected.
// `QWebChannel` is in scope from the channel library prepended by the host, and
// `TESSARON_CONFIG` ({serviceUrl}) from the line the host prepends before that.
(function () {
  "use strict";
  if (window.tessaronBridge) return;
  var pending = new Map();
  var queued = [];
  var listeners = [];
  var host = null;
  var nextId = 1;

  var bridge = Object.freeze({
    invoke: function (command, argsJson) {
      return new Promise(function (resolve) {
        var id = nextId++;
        pending.set(id, resolve);
        if (host) host.invoke(id, String(command), String(argsJson));
        else queued.push([id, String(command), String(argsJson)]);
      });
    },
    onEvent: function (listener) {
      listeners.push(listener);
    },
  });
  Object.defineProperty(window, "tessaronBridge", { value: bridge, enumerable: false, configurable: false, writable: false });

  function connect() {
    if (typeof qt === "undefined" || !qt.webChannelTransport) {
      setTimeout(connect, 5);
      return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      var h = channel.objects.tessaronHost;
      h.replied.connect(function (id, replyJson) {
        var resolve = pending.get(id);
        if (!resolve) return;
        pending.delete(id);
        resolve(replyJson);
      });
      h.eventPublished.connect(function (name, payloadJson) {
        listeners.forEach(function (l) {
          try {
            l(name, payloadJson);
          } catch (e) {
            console.error(e);
          }
        });
      });
      host = h;
      queued.splice(0).forEach(function (c) {
        h.invoke(c[0], c[1], c[2]);
      });
    });
  }
  connect();

  // External links: the system browser or mail program opens them; the two legal pages
  // of the service open in their own window.
  var base = TESSARON_CONFIG.serviceUrl.replace(/\/+$/, "");
  var legal = {};
  legal[base + "/terms"] = { label: "legal-terms", title: "Tessaron · 服务条款", url: base + "/terms?embed=1" };
  legal[base + "/privacy"] = { label: "legal-privacy", title: "Tessaron · 隐私政策", url: base + "/privacy?embed=1" };
  document.addEventListener(
    "click",
    function (ev) {
      var t = ev.target;
      var a = t && t.closest ? t.closest("a") : null;
      if (!a) return;
      var href = a.getAttribute("href");
      if (!href || !/^(https?:|mailto:)/i.test(href)) return;
      ev.preventDefault();
      ev.stopPropagation();
      var page = legal[href];
      if (page) bridge.invoke("host.open_legal_window", JSON.stringify(page));
      else bridge.invoke("host.openUrl", JSON.stringify({ url: href }));
    },
    true,
  );
})();
