// Lets the service's pages tell the stand-in what they saw: every report is
// posted to /__report and read back by the end-to-end tests.
(function () {
  'use strict';
  let sequence = 0;

  // What the page can see of the desktop shell around it.
  window.standinSnapshot = function () {
    return {
      title: document.title,
      cookie: document.cookie,
      referrer: document.referrer,
      topLevel: window.top === window,
      shellFlag: window.__KV_SHELL__ === true,
      bridge: typeof window.__KV__,
      nativeChannel: typeof window.__KV_NATIVE__,
      userAgent: navigator.userAgent,
    };
  };

  window.standinReport = function (data) {
    const report = Object.assign({ url: location.href, seq: ++sequence, at: Date.now() }, data);
    return fetch('/__report', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(report),
      keepalive: true,
      cache: 'no-store',
    }).catch(function () {});
  };
})();
