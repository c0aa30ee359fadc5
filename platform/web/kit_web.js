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
    queue: [],           // [kind, a, b, c] each: the input layer's events (platform/input.h)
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
    output: null,        // where the music and the effects go: an analyser, then the speakers
    buffers: [],         // {buffer: AudioBuffer or null, decoding}
    voices: {},          // voice -> the AudioBufferSourceNode sounding
    waiting: {},         // voice -> {buffer, loop}: to start once decoded
    listeners: [],

    // KeyboardEvent.code to the key numbers of platform.h, the lock and
    // input-method keys (never something held), and the names --keys gives
    // the keys: all from the one key table (platform/key_names.cpp), handed
    // over by the kit before it opens.
    keyNumbers: {},
    toggleKeys: {},
    keyNames: {},        // key number -> name
    keyByName: {},       // name -> key number
    keyRows: null,       // [rows, count, size, code, toggle, name, web]: the table, not read yet

    // Reads the key table the kit handed over, once.
    readKeys: function() {
      var t = KitWeb.keyRows;
      if (!t) return;
      KitWeb.keyRows = null;
      for (var i = 0; i < t[1]; i++) {
        var row = t[0] + i * t[2];
        var code = HEAPU8[row + t[3]];
        var web = UTF8ToString(HEAPU32[(row + t[6]) >> 2]);
        var at = HEAPU32[(row + t[5]) >> 2];
        var name = at ? UTF8ToString(at) : '';
        if (HEAPU8[row + t[4]]) {
          KitWeb.toggleKeys[web] = 1;
        } else if (code) {
          KitWeb.keyNumbers[web] = code;
        }
        if (code && name) {
          KitWeb.keyNames[code] = name;
          KitWeb.keyByName[name] = code;
        }
      }
    },
    // The volumes in per cent: the music (what plays in a loop) and the
    // effects (what plays once), each through a gain of its own.
    musicVolume: 100,
    effectsVolume: 100,
    music: null,
    effects: null,

    keyNumber: function(code) {
      KitWeb.readKeys();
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
      KitWeb.music = KitWeb.audio.createGain();
      KitWeb.music.gain.value = KitWeb.musicVolume / 100;
      KitWeb.music.connect(analyser);
      KitWeb.effects = KitWeb.audio.createGain();
      KitWeb.effects.gain.value = KitWeb.effectsVolume / 100;
      KitWeb.effects.connect(analyser);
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
      source.connect(loop ? KitWeb.music : KitWeb.effects);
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

  // The key table (platform/key_names.h): where its rows are, how many,
  // their size and where each field lies in a row.
  kit_web_keys__deps: ['$KitWeb'],
  kit_web_keys: function(rows, count, size, code, toggle, name, web) {
    KitWeb.keyRows = [rows, count, size, code, toggle, name, web];
  },

  kit_web_open__deps: ['$KitWeb'],
  kit_web_open: function(fill, musicVolume, effectsVolume) {
    var canvas = Module['canvas'] || document.getElementById('screen');
    if (!canvas || !canvas.getContext) return -1;
    var context = canvas.getContext('2d', {alpha: false});
    if (!context) return -1;
    canvas.width = 640;
    canvas.height = 480;
    KitWeb.canvas = canvas;
    KitWeb.context = context;
    KitWeb.fill = !!fill;
    KitWeb.musicVolume = musicVolume;
    KitWeb.effectsVolume = effectsVolume;
    Module['kitWeb'] = KitWeb;

    KitWeb.listen(canvas, 'keydown', function(e) {
      if (!KitWeb.browserKey(e)) e.preventDefault();
      KitWeb.readKeys();
      if (e.repeat || KitWeb.toggleKeys[e.code]) return;
      var n = KitWeb.keyNumber(e.code);
      if (n >= 0) KitWeb.push(1, n);
    });
    KitWeb.listen(canvas, 'keyup', function(e) {
      if (!KitWeb.browserKey(e)) e.preventDefault();
      KitWeb.readKeys();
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
    KitWeb.music = KitWeb.effects = null;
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
  kit_web_peek_event: function(out) {
    var e = KitWeb.queue[0];
    if (!e) return 0;
    for (var i = 0; i < 4; i++) HEAP32[(out >> 2) + i] = e[i];
    return 1;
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
