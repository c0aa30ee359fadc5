// The page side of the browser kit (kit_web.cpp): the canvas, the queue of
// input events, the joypads, the clock and Web Audio. Linked into the game
// as an Emscripten JavaScript library; the functions that wait
// (kit_web_wait, kit_web_show, kit_web_keep_files) sleep through Asyncify.

mergeInto(LibraryManager.library, {
  $KitWeb: {
    canvas: null,
    context: null,
    fill: false,
    frames: 0,           // frames shown, for the page and its tests
    awaiting: false,     // the game waits for a press (and has shown its frame)
    pressWaits: 0,       // how many times it has begun to
    queue: [],           // [kind, a, b, c] each, as kit_web.cpp reads them
    waiter: null,        // wakes a kit_web_wait in progress
    paused: false,       // input is ignored while the page changes the saves
    kept: 0,             // saves the page has stored (or refused) and the game went on from
    holds: 0,            // while above 0 the game sleeps on (hold, release)
    held: [],            // the wake-ups due meanwhile
    otherKeys: {},       // KeyboardEvent.code -> 256.. for keys without a number
    otherCount: 0,
    pads: {},            // Gamepad.index -> {buttons: [...], x, y}
    padCount: 0,
    audio: null,
    output: null,        // where every voice goes: an analyser, then the speakers
    buffers: [],         // {buffer: AudioBuffer or null, decoding}
    voices: {},          // voice -> the AudioBufferSourceNode sounding
    waiting: {},         // voice -> {buffer, loop}: to start once decoded
    listeners: [],

    // KeyboardEvent.code to the key numbers of platform.h (set-1 scan codes,
    // +128 for extended keys), as the desktop kit numbers SDL's keys.
    keyNumbers: {
      Escape: 1, Digit1: 2, Digit2: 3, Digit3: 4, Digit4: 5, Digit5: 6, Digit6: 7, Digit7: 8,
      Digit8: 9, Digit9: 10, Digit0: 11, Minus: 12, Equal: 13, Backspace: 14, Tab: 15,
      KeyQ: 16, KeyW: 17, KeyE: 18, KeyR: 19, KeyT: 20, KeyY: 21, KeyU: 22, KeyI: 23, KeyO: 24,
      KeyP: 25, BracketLeft: 26, BracketRight: 27, Enter: 28, ControlLeft: 29, KeyA: 30,
      KeyS: 31, KeyD: 32, KeyF: 33, KeyG: 34, KeyH: 35, KeyJ: 36, KeyK: 37, KeyL: 38,
      Semicolon: 39, Quote: 40, Backquote: 41, ShiftLeft: 42, Backslash: 43, KeyZ: 44,
      KeyX: 45, KeyC: 46, KeyV: 47, KeyB: 48, KeyN: 49, KeyM: 50, Comma: 51, Period: 52,
      Slash: 53, ShiftRight: 54, NumpadMultiply: 55, AltLeft: 56, Space: 57, F1: 59, F2: 60,
      F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68, NumLock: 69,
      ScrollLock: 70, Numpad7: 71, Numpad8: 72, Numpad9: 73, NumpadSubtract: 74, Numpad4: 75,
      Numpad5: 76, Numpad6: 77, NumpadAdd: 78, Numpad1: 79, Numpad2: 80, Numpad3: 81,
      Numpad0: 82, NumpadDecimal: 83, IntlBackslash: 86, F11: 87, F12: 88, F13: 100,
      F14: 101, F15: 102, IntlRo: 115, Convert: 121, NonConvert: 123, IntlYen: 125,
      NumpadEqual: 141, MediaTrackNext: 153, NumpadEnter: 156, ControlRight: 157,
      AudioVolumeMute: 160, LaunchApp2: 161, MediaPlayPause: 162, MediaStop: 164,
      AudioVolumeDown: 174, AudioVolumeUp: 176, BrowserHome: 178, NumpadComma: 179,
      NumpadDivide: 181, PrintScreen: 183, AltRight: 184, Pause: 197, Home: 199, ArrowUp: 200,
      PageUp: 201, ArrowLeft: 203, ArrowRight: 205, End: 207, ArrowDown: 208, PageDown: 209,
      Insert: 210, Delete: 211, MetaLeft: 219, MetaRight: 220, ContextMenu: 221, Power: 222,
      Sleep: 223,
    },
    // Lock and input-method keys never count as something held.
    toggleKeys: {CapsLock: 1, KanaMode: 1, Lang1: 1, Lang2: 1, Lang3: 1, Lang4: 1, Lang5: 1},

    keyNumber: function(code) {
      var n = KitWeb.keyNumbers[code];
      if (n !== undefined) return n;
      n = KitWeb.otherKeys[code];
      if (n === undefined && KitWeb.otherCount < 256) {
        n = 256 + KitWeb.otherCount++;
        KitWeb.otherKeys[code] = n;
      }
      return n === undefined ? -1 : n;
    },

    push: function(kind, a, b, c) {
      if (KitWeb.paused) return;
      KitWeb.queue.push([kind, a | 0, b | 0, c | 0]);
      KitWeb.wake();
    },

    wake: function() {
      var w = KitWeb.waiter;
      if (w) w();
    },

    // The page changes the game folder only while the game sleeps: between
    // hold and release, a wait that ends or a frame that is shown wakes the
    // game only at the release.
    hold: function() {
      KitWeb.holds++;
    },

    release: function() {
      if (KitWeb.holds <= 0 || --KitWeb.holds > 0) return;
      var due = KitWeb.held;
      KitWeb.held = [];
      due.forEach(function(wakeUp) { wakeUp(); });
    },

    wakeGame: function(wakeUp) {
      if (KitWeb.holds > 0) KitWeb.held.push(wakeUp);
      else wakeUp();
    },

    listen: function(target, type, fn, options) {
      target.addEventListener(type, fn, options);
      KitWeb.listeners.push([target, type, fn, options]);
    },

    // Keys the browser keeps for itself stay its own: Tab moves the focus,
    // the function keys and anything with Ctrl, Alt or Meta do what they do.
    // Every other key (the arrows, Space, Page Up and Down above all) is the
    // game's and never scrolls the page.
    browserKey: function(e) {
      return e.ctrlKey || e.altKey || e.metaKey || e.code === 'Tab' || /^F([1-9]|1[0-2])$/.test(e.code);
    },

    // Sound is decoded by an offline context once there is a sound to
    // decode, while the context that plays it is made after the player's
    // first gesture (a browser lets sound start only then), once the frame
    // that answers the gesture is painted: making it can take a good part of
    // a second. A game without sounds (muted) makes neither: no audio
    // rendering runs at all.
    Context: null,
    decoder: null,
    gestured: false,     // the player's first gesture has come

    openAudio: function() {
      KitWeb.Context = window.AudioContext || window.webkitAudioContext || null;
      if (!KitWeb.Context) return;
      // Browsers start sound only after the player's first gesture: sounds
      // started before it (the menu music) wait and begin with it.
      ['keydown', 'mousedown', 'pointerdown', 'touchend'].forEach(function(type) {
        KitWeb.listen(window, type, KitWeb.startAudio, true);
      });
    },

    makeDecoder: function() {
      if (KitWeb.decoder || KitWeb.audio || !KitWeb.Context) return;
      var Offline = window.OfflineAudioContext || window.webkitOfflineAudioContext;
      try {
        // The desktop mixer's rate: sounds are judged by their samples at it.
        KitWeb.decoder = Offline ? new Offline(1, 1, 44100) : null;
      } catch (e) {
        KitWeb.decoder = null;
      }
    },

    anySound: function() {
      return KitWeb.buffers.some(function(b) { return b; });
    },

    makeAudio: function() {
      if (KitWeb.audio || !KitWeb.Context || !KitWeb.listeners.length) return;
      try {
        KitWeb.audio = new KitWeb.Context({sampleRate: 44100, latencyHint: 'interactive'});
      } catch (e) {
        try { KitWeb.audio = new KitWeb.Context(); } catch (e2) { KitWeb.Context = null; return; }
      }
      var analyser = KitWeb.audio.createAnalyser();
      analyser.fftSize = 2048;
      analyser.connect(KitWeb.audio.destination);
      KitWeb.output = analyser;
      KitWeb.startWaiting(-1);
    },

    audioComing: false,

    startAudio: function() {
      KitWeb.gestured = true;
      if (!KitWeb.anySound()) return;
      var a = KitWeb.audio;
      if (a) {
        if (a.state !== 'running' && a.state !== 'closed') a.resume().catch(function() {});
        return;
      }
      if (KitWeb.audioComing || !KitWeb.Context) return;
      KitWeb.audioComing = true;
      requestAnimationFrame(function() {
        setTimeout(function() {
          KitWeb.audioComing = false;
          KitWeb.makeAudio();
        }, 0);
      });
    },

    // Starts the voices waiting for their sound (number -1: any sound) that
    // can start now.
    startWaiting: function(number) {
      for (var voice in KitWeb.waiting) {
        var w = KitWeb.waiting[voice];
        if (number >= 0 && w.buffer !== number) continue;
        var entry = KitWeb.buffers[w.buffer];
        if (!KitWeb.audio || (entry && entry.decoding)) continue;
        delete KitWeb.waiting[voice];
        KitWeb.start(w.buffer, +voice, w.loop);
      }
    },

    // Starts a voice from the beginning, cutting off what it played; waits
    // for a sound still decoding, or for the context that plays it.
    start: function(number, voice, loop) {
      var audio = KitWeb.audio;
      var entry = KitWeb.buffers[number];
      if (!entry) return;
      var old = KitWeb.voices[voice];
      if (old) {
        delete KitWeb.voices[voice];
        try { old.stop(); } catch (e) {}
        old.disconnect();
      }
      if (entry.decoding || !audio) {
        KitWeb.waiting[voice] = {buffer: number, loop: loop};
        return;
      }
      if (!entry.buffer) return;
      var source = audio.createBufferSource();
      source.buffer = entry.buffer;
      source.loop = !!loop;
      source.connect(KitWeb.output);
      source.onended = function() {
        if (KitWeb.voices[voice] === source) delete KitWeb.voices[voice];
        source.disconnect();
      };
      KitWeb.voices[voice] = source;
      source.start();
    },

    // Turns the joypads' changes since the last look into queued events.
    pollPads: function() {
      var list = navigator.getGamepads ? navigator.getGamepads() : [];
      var seen = {};
      for (var i = 0; i < list.length; i++) {
        var g = list[i];
        if (!g || !g.connected) continue;
        seen[g.index] = true;
        var p = KitWeb.pads[g.index];
        if (!p) {
          p = KitWeb.pads[g.index] = {buttons: [], x: 0, y: 0};
          KitWeb.padCount++;
          KitWeb.push(6, g.index);
        }
        for (var b = 0; b < g.buttons.length && b < 64; b++) {
          var down = g.buttons[b].pressed ? 1 : 0;
          if ((p.buttons[b] || 0) !== down) {
            p.buttons[b] = down;
            KitWeb.push(8, g.index, b, down);
          }
        }
        var axis = function(v) {
          var s = Math.trunc((v || 0) * 1000);
          return s < -1000 ? -1000 : s > 1000 ? 1000 : s;
        };
        var x = g.axes.length >= 2 ? axis(g.axes[0]) : 0;
        var y = g.axes.length >= 2 ? axis(g.axes[1]) : 0;
        if (x !== p.x || y !== p.y) {
          p.x = x;
          p.y = y;
          KitWeb.push(9, g.index, x, y);
        }
      }
      for (var index in KitWeb.pads) {
        if (seen[index]) continue;
        delete KitWeb.pads[index];
        KitWeb.padCount--;
        KitWeb.push(7, +index);
      }
    },
  },

  kit_web_open__deps: ['$KitWeb'],
  kit_web_open: function(fill) {
    var canvas = Module['canvas'] || document.getElementById('screen');
    if (!canvas || !canvas.getContext) return -1;
    var context = canvas.getContext('2d', {alpha: false});
    if (!context) return -1;
    canvas.width = 640;
    canvas.height = 480;
    KitWeb.canvas = canvas;
    KitWeb.context = context;
    KitWeb.fill = !!fill;
    Module['kitWeb'] = KitWeb;

    KitWeb.listen(canvas, 'keydown', function(e) {
      if (!KitWeb.browserKey(e)) e.preventDefault();
      if (e.repeat || KitWeb.toggleKeys[e.code]) return;
      var n = KitWeb.keyNumber(e.code);
      if (n >= 0) KitWeb.push(1, n);
    });
    KitWeb.listen(canvas, 'keyup', function(e) {
      if (!KitWeb.browserKey(e)) e.preventDefault();
      if (KitWeb.toggleKeys[e.code]) return;
      var n = KitWeb.keyNumber(e.code);
      if (n >= 0) KitWeb.push(2, n);
    });
    // A click gives the canvas the keyboard; the context menu stays away.
    KitWeb.listen(canvas, 'mousedown', function(e) {
      canvas.focus({preventScroll: true});
      KitWeb.push(3, e.button);
    });
    KitWeb.listen(window, 'mouseup', function(e) { KitWeb.push(4, e.button); });
    KitWeb.listen(canvas, 'mouseenter', function() { KitWeb.push(5, 1); });
    KitWeb.listen(canvas, 'mouseleave', function() { KitWeb.push(5, 0); });
    KitWeb.listen(canvas, 'contextmenu', function(e) { e.preventDefault(); });
    // Keys let go while the canvas had no focus never reach it.
    KitWeb.listen(canvas, 'blur', function() { KitWeb.push(10, 0); });
    KitWeb.listen(document, 'visibilitychange', KitWeb.wake);
    KitWeb.listen(window, 'gamepadconnected', function() { KitWeb.pollPads(); KitWeb.wake(); });
    KitWeb.listen(window, 'gamepaddisconnected', function() { KitWeb.pollPads(); KitWeb.wake(); });
    KitWeb.openAudio();
    if (Module['onKitOpen']) Module['onKitOpen'](KitWeb);
    canvas.focus({preventScroll: true});
    return 0;
  },

  // The game's entry point has returned with this exit status.
  kit_web_ended: function(status) {
    if (Module['onGameEnd']) Module['onGameEnd'](status);
  },

  kit_web_caption: function(text) {
    document.title = UTF8ToString(text);
  },

  // The window's icon as the page's: 16 x 16 ARGB pixels.
  kit_web_icon: function(argb) {
    var c = document.createElement('canvas');
    c.width = c.height = 16;
    var g = c.getContext('2d');
    if (!g) return;
    var image = g.createImageData(16, 16);
    for (var i = 0; i < 256; i++) {
      var p = HEAPU32[(argb >> 2) + i];
      image.data[4 * i] = (p >>> 16) & 255;
      image.data[4 * i + 1] = (p >>> 8) & 255;
      image.data[4 * i + 2] = p & 255;
      image.data[4 * i + 3] = p >>> 24;
    }
    g.putImageData(image, 0, 0);
    // Encoded once the game is under way, not before its first frame.
    setTimeout(function() {
      var link = document.querySelector('link[rel="icon"]');
      if (!link) {
        link = document.createElement('link');
        link.rel = 'icon';
        document.head.appendChild(link);
      }
      link.href = c.toDataURL('image/png');
    }, 500);
  },

  kit_web_close__deps: ['$KitWeb'],
  kit_web_close: function() {
    KitWeb.listeners.forEach(function(l) { l[0].removeEventListener(l[1], l[2], l[3]); });
    KitWeb.listeners = [];
    KitWeb.queue = [];
    if (KitWeb.audio) KitWeb.audio.close().catch(function() {});
    KitWeb.audio = null;
    KitWeb.decoder = null;
    KitWeb.buffers = [];
    KitWeb.voices = {};
    KitWeb.waiting = {};
    if (Module['onKitClose']) Module['onKitClose']();
  },

  // Waits for the display's next refresh and paints the 640 x 480 RGBA
  // pixels at rgba into the canvas then.
  kit_web_show__deps: ['$KitWeb'],
  kit_web_show: function(rgba) {
    return Asyncify.handleSleep(function(wakeUp) {
      requestAnimationFrame(function() {
        var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, 640 * 480 * 4);
        KitWeb.context.putImageData(new ImageData(pixels, 640, 480), 0, 0);
        KitWeb.frames++;
        if (Module['onFrame']) Module['onFrame'](KitWeb.frames);
        KitWeb.wakeGame(wakeUp);
      });
    });
  },

  // Sleeps until an event is queued, the page is shown or hidden, or ms
  // pass (-1: no limit).
  kit_web_wait__deps: ['$KitWeb'],
  kit_web_wait: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      if (KitWeb.queue.length) {
        wakeUp();
        return;
      }
      var timer = 0;
      var done = function() {
        if (KitWeb.waiter !== done) return;
        KitWeb.waiter = null;
        if (timer) clearTimeout(timer);
        KitWeb.wakeGame(wakeUp);
      };
      KitWeb.waiter = done;
      if (ms >= 0) timer = setTimeout(done, ms);
    });
  },

  // After every save: the page stores the game folder's changes
  // (Module.onKeepFiles, a promise) and the game goes on once it has.
  kit_web_keep_files__deps: ['$KitWeb'],
  kit_web_keep_files: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      var keep = Module['onKeepFiles'];
      var done = function() {
        KitWeb.kept++;
        wakeUp();
      };
      try {
        if (keep) keep().then(done, done);
        else done();
      } catch (e) {
        done();
      }
    });
  },

  kit_web_take_event__deps: ['$KitWeb'],
  kit_web_take_event: function(out) {
    var e = KitWeb.queue.shift();
    if (!e) return 0;
    for (var i = 0; i < 4; i++) HEAP32[(out >> 2) + i] = e[i];
    return 1;
  },

  kit_web_peek_event__deps: ['$KitWeb'],
  kit_web_peek_event: function() {
    return KitWeb.queue.length ? KitWeb.queue[0][0] : 0;
  },

  kit_web_awaiting_press__deps: ['$KitWeb'],
  kit_web_awaiting_press: function(waiting) {
    KitWeb.awaiting = !!waiting;
    if (waiting) KitWeb.pressWaits++;
  },

  kit_web_hidden: function() {
    return document.visibilityState === 'hidden' ? 1 : 0;
  },

  kit_web_now: function() {
    return performance.now();
  },

  kit_web_pads_connected__deps: ['$KitWeb'],
  kit_web_pads_connected: function() {
    return KitWeb.padCount;
  },

  kit_web_poll_pads__deps: ['$KitWeb'],
  kit_web_poll_pads: function() {
    KitWeb.pollPads();
  },

  // Reads a sound file (of at most maxFileBytes) and decodes it in the
  // background: returns its buffer number at once, -1 for a page without
  // Web Audio, -2 when the file cannot be read. A sound
  // that cannot be decoded, has no samples, or takes more than maxPcmBytes
  // as 16-bit samples (mono, or stereo for two channels and more, at the
  // desktop mixer's 44.1 kHz) plays as silence.
  kit_web_load__deps: ['$KitWeb', '$FS'],
  kit_web_load: function(path, maxFileBytes, maxPcmBytes) {
    KitWeb.makeDecoder();
    if (!KitWeb.decoder) KitWeb.makeAudio();
    var decoder = KitWeb.decoder || KitWeb.audio;
    if (!decoder) return -1;
    var bytes;
    try {
      bytes = FS.readFile(UTF8ToString(path));
    } catch (e) {
      return -2;
    }
    if (bytes.length === 0 || bytes.length > maxFileBytes) return -2;
    var number = KitWeb.buffers.length;
    var entry = {buffer: null, decoding: true};
    KitWeb.buffers.push(entry);
    // A gesture that came before the first sound lets it play now.
    if (KitWeb.gestured) KitWeb.startAudio();
    var settle = function(buffer) {
      entry.decoding = false;
      if (buffer && buffer.length > 0 && KitWeb.buffers[number] === entry) {
        var channels = buffer.numberOfChannels > 1 ? 2 : 1;
        if (buffer.length * channels * 2 <= maxPcmBytes) entry.buffer = buffer;
      }
      // Plays asked for while it was decoding start now.
      KitWeb.startWaiting(number);
    };
    try {
      decoder.decodeAudioData(bytes.buffer).then(settle, function() { settle(null); });
    } catch (e) {
      settle(null);
    }
    return number;
  },

  kit_web_forget__deps: ['$KitWeb'],
  kit_web_forget: function(buffer) {
    KitWeb.buffers[buffer] = null;
  },

  kit_web_play__deps: ['$KitWeb'],
  kit_web_play: function(buffer, voice, loop) {
    KitWeb.start(buffer, voice, loop);
  },

  kit_web_stop__deps: ['$KitWeb'],
  kit_web_stop: function(voice) {
    delete KitWeb.waiting[voice];
    var source = KitWeb.voices[voice];
    if (!source) return;
    delete KitWeb.voices[voice];
    try { source.stop(); } catch (e) {}
    source.disconnect();
  },
});
