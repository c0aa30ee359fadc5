// The game's keys on the page, for a touch screen: four arrows, OK and
// Back, beside the game (landscape) or below it (portrait). Each one is
// the key it stands for: a press of the control is the key going down, its
// release the key going up, in the same queue the keyboard feeds (the kit's
// KitWeb.push), so the game sees Up, Down, Left, Right, Enter and Esc
// exactly as from a keyboard. And full screen, from its button and from
// F11, as F11 switches the desktop window.
'use strict';

(function() {
  var KEY_DOWN = 1, KEY_UP = 2;  // kit_web.cpp's event kinds
  var keys = {up: 200, down: 208, left: 203, right: 205, ok: 28, back: 1};
  var stage = document.getElementById('stage');
  var game = document.getElementById('game');
  var canvas = document.getElementById('screen');

  function kit() { return window.Module && Module.kitWeb; }

  function control(name, label, text) {
    var b = document.createElement('button');
    b.type = 'button';
    b.tabIndex = -1;  // the keyboard stays with the canvas
    b.className = 'key key-' + name;
    b.dataset.key = name;
    b.setAttribute('aria-label', label);
    b.textContent = text;
    var pointers = {};
    var held = 0;
    var down = function(e) {
      // No focus, no click, no zoom: only the key.
      e.preventDefault();
      if (pointers[e.pointerId]) return;
      try { b.setPointerCapture(e.pointerId); } catch (err) {}
      pointers[e.pointerId] = true;
      if (held++ > 0) return;
      b.classList.add('held');
      var k = kit();
      if (k) k.push(KEY_DOWN, keys[name]);
    };
    var up = function(e) {
      if (!pointers[e.pointerId]) return;
      delete pointers[e.pointerId];
      if (--held > 0) return;
      b.classList.remove('held');
      var k = kit();
      if (k) k.push(KEY_UP, keys[name]);
    };
    b.addEventListener('pointerdown', down);
    b.addEventListener('pointerup', up);
    b.addEventListener('pointercancel', up);
    b.addEventListener('lostpointercapture', up);
    b.addEventListener('contextmenu', function(e) { e.preventDefault(); });
    return b;
  }

  function group(id, label, buttons) {
    var g = document.createElement('div');
    g.id = id;
    g.className = 'pad';
    g.setAttribute('role', 'group');
    g.setAttribute('aria-label', label);
    buttons.forEach(function(b) { g.appendChild(b); });
    return g;
  }

  var move = group('pad-move', 'Arrows', [
    control('up', 'Up', '▲'), control('left', 'Left', '◀'),
    control('right', 'Right', '▶'), control('down', 'Down', '▼')]);
  var act = group('pad-act', 'Enter and Esc', [
    control('ok', 'OK (Enter)', 'OK'), control('back', 'Back (Esc)', 'Back')]);
  stage.insertBefore(move, game);
  stage.insertBefore(act, game.nextSibling);

  // ---- Full screen ----

  var root = document.documentElement;
  var button = document.getElementById('fullscreen');
  var request = root.requestFullscreen || root.webkitRequestFullscreen;
  var enabled = document.fullscreenEnabled || document.webkitFullscreenEnabled;

  function current() { return document.fullscreenElement || document.webkitFullscreenElement || null; }

  function toggle() {
    var leave = document.exitFullscreen || document.webkitExitFullscreen;
    var done = current() ? leave.call(document) : request.call(root, {navigationUI: 'hide'});
    if (done && done.catch) done.catch(function() {});
  }

  function changed() {
    button.setAttribute('aria-pressed', current() ? 'true' : 'false');
    if (window.TamafuriLayout) TamafuriLayout.update();
  }

  // The screen setting's full screen: asked for at the first key, click or
  // tap, the gestures with which a page may.
  var atFirstGesture = function() {
    if (!enabled || !request) return;
    var types = ['keydown', 'pointerup'];
    var once = function(e) {
      if (e.type === 'keydown' && e.code === 'F11') return;  // F11 switches by itself
      types.forEach(function(t) { window.removeEventListener(t, once, true); });
      if (!current()) toggle();
    };
    types.forEach(function(t) { window.addEventListener(t, once, true); });
  };
  window.TamafuriFullscreen = {atFirstGesture: atFirstGesture};

  if (!enabled || !request) {
    button.hidden = true;
  } else {
    button.setAttribute('aria-pressed', 'false');
    button.addEventListener('click', function() {
      toggle();
      canvas.focus({preventScroll: true});
    });
    document.addEventListener('fullscreenchange', changed);
    document.addEventListener('webkitfullscreenchange', changed);
    // F11 switches the game's full screen rather than the browser's own.
    window.addEventListener('keydown', function(e) {
      if (e.code !== 'F11' || e.ctrlKey || e.altKey || e.metaKey || e.shiftKey || e.repeat) return;
      e.preventDefault();
      toggle();
    }, true);
  }
})();
