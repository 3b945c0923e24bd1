// The notification page's service worker: on a message {count, title} it
// shows that many notifications from the worker itself and answers with
// what became of them.
self.addEventListener('install', function () { self.skipWaiting(); });
self.addEventListener('activate', function (event) { event.waitUntil(self.clients.claim()); });
self.addEventListener('message', function (event) {
  const registration = self.registration;
  let done;
  if (typeof registration.showNotification !== 'function') {
    done = Promise.resolve('no showNotification');
  } else {
    const shown = [];
    for (let i = 0; i < event.data.count; i++) {
      shown.push(registration.showNotification(event.data.title + ' ' + i));
    }
    done = Promise.allSettled(shown).then(function (results) {
      return results.filter(function (r) { return r.status === 'fulfilled'; }).length + ' shown';
    });
  }
  event.waitUntil(done.then(function (result) {
    event.source.postMessage({ kind: 'worker-notifications', result: result });
  }));
});
