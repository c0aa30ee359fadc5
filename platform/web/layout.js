// The canvas's size and the page's shape: the game as large as it fits,
// and on a touch screen the on-page controls beside it (landscape) or
// below it (portrait), never over the field.
//
// On a screen with a keyboard and a mouse the game is drawn as in the
// desktop window: the largest whole factor that fits, counted in device
// pixels so that it stays crisp, and any factor with the fill setting or on
// a page smaller than the game. On a touch screen the game takes all the
// room it has: a whole factor of device pixels when that loses little,
// otherwise the largest size that fits, still drawn pixel for pixel
// (image-rendering: pixelated).
'use strict';

window.TamafuriLayout = (function() {
  var canvas = document.getElementById('screen');
  var game = document.getElementById('game');
  var fill = false;
  // A whole factor is taken on a touch screen when it keeps this much of
  // the largest size that fits.
  var WHOLE_ENOUGH = 0.8;

  var coarse = window.matchMedia ? window.matchMedia('(any-pointer: coarse)') : null;
  function touchScreen() {
    return (coarse && coarse.matches) || navigator.maxTouchPoints > 0;
  }

  // The page's shape: touch or not, portrait or landscape. Decided before
  // the canvas's size, from the window's shape, so that it never flips
  // with the controls' own room.
  function shape() {
    var body = document.body;
    var touch = touchScreen() || body.classList.contains('touched');
    body.classList.toggle('touch', touch);
    body.classList.toggle('portrait', touch && window.innerHeight > window.innerWidth);
    body.classList.toggle('landscape', touch && window.innerHeight <= window.innerWidth);
    return touch;
  }

  // The largest 640 x 480 shape in W x H.
  function fit(W, H) {
    if (W * 480 <= H * 640) return [W, W * 480 / 640];
    return [H * 640 / 480, H];
  }

  function update() {
    var touch = shape();
    var ratio = window.devicePixelRatio || 1;
    var box = game.getBoundingClientRect();
    var W = box.width, H = box.height;
    if (W < 1 || H < 1) return;
    // In device pixels, as the picture is shown.
    var k = Math.min(Math.floor(W * ratio / 640), Math.floor(H * ratio / 480));
    var most = fit(W, H);
    var w, h;
    if (fill) {
      w = Math.floor(most[0] * ratio);
      h = Math.floor(most[1] * ratio);
    } else if (k >= 1 && (!touch || 640 * k / ratio >= WHOLE_ENOUGH * most[0]) && (touch || W >= 640 && H >= 480)) {
      w = 640 * k;
      h = 480 * k;
    } else {
      w = Math.floor(most[0] * ratio);
      h = Math.floor(most[1] * ratio);
    }
    w = Math.max(1, w);
    h = Math.max(1, h);
    canvas.style.width = w / ratio + 'px';
    canvas.style.height = h / ratio + 'px';
  }

  window.addEventListener('resize', update);
  if (coarse && coarse.addEventListener) coarse.addEventListener('change', update);
  if (window.ResizeObserver) new ResizeObserver(update).observe(game);
  // A first touch anywhere makes it a touch screen for good.
  window.addEventListener('touchstart', function() {
    if (document.body.classList.contains('touched')) return;
    document.body.classList.add('touched');
    update();
  }, {capture: true, passive: true});
  update();

  return {
    update: update,
    setFill: function(on) {
      fill = !!on;
      update();
    },
    touch: function() { return document.body.classList.contains('touch'); },
  };
})();
