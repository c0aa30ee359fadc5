// The page offline: the service worker (sw.js) keeps the build once the
// game has shown its first frame, so that it takes nothing from the start
// and downloads nothing twice; a newer build found meanwhile takes over
// then too, and plays from the next visit on.
'use strict';

(function() {
  if (!('serviceWorker' in navigator) || !window.isSecureContext || !window.Module) return;
  var started = false;

  function takeOver(worker) {
    if (worker) worker.postMessage('take-over');
  }

  function keep() {
    if (started) return;
    started = true;
    navigator.serviceWorker.register('sw.js').then(function(registration) {
      takeOver(registration.waiting);
      registration.addEventListener('updatefound', function() {
        var worker = registration.installing;
        if (!worker) return;
        worker.addEventListener('statechange', function() {
          if (worker.state === 'installed') takeOver(worker);
        });
      });
    }, function(e) {
      console.warn('tamafuri: the page cannot be kept for offline play: ' + e);
    });
  }

  var onFrame = Module.onFrame;
  Module.onFrame = function(frames) {
    if (onFrame) onFrame(frames);
    if (frames === 1) setTimeout(keep, 0);
  };
  // A game that ends before its first frame (a show that cannot be
  // played) is kept all the same.
  var onGameEnd = Module.onGameEnd;
  Module.onGameEnd = function(status) {
    if (onGameEnd) onGameEnd(status);
    keep();
  };
})();
