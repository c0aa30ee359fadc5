// The page around the game: the game folder in the browser, the canvas's
// size, the records to download and load, the settings, and what the page
// says when the game has ended. The game itself (tamafuri.js, .wasm) runs
// unchanged on the browser kit (platform/web/kit_web.cpp, kit_web.js).
//
// The game folder is /game in Emscripten's file system, the working
// directory of the game. Save_data and Configuration_data are kept in the
// browser's IndexedDB (IDBFS): read in before the game starts, written back
// by every fsync of the save code, so a record is stored before the game
// goes on. Sound_Effect and Music are links to the default sounds shipped
// in tamafuri.data, left out while the player has muted the game, as the
// desktop launcher moves them away.
'use strict';

(function() {
  var GAME = '/game';
  var SETTINGS = GAME + '/Configuration_data';
  var SAVES = GAME + '/Save_data';
  var RECORDS_BOUND = 64 * 1024 * 1024;  // records_archive_bound
  var SETTINGS_SLACK = 4096;  // read no further past the characters that matter

  // The browser's store takes a while to open the first time a page asks
  // for it; asking now, while the game downloads, takes that off the start.
  // The connection is closed at once, so the file system's own opening of
  // the same database (at its own version) goes ahead.
  try {
    var early = indexedDB.open(SAVES);
    early.onsuccess = function() { early.result.close(); };
  } catch (e) {
    // No store: the file system says so when it mounts.
  }

  var $ = function(id) { return document.getElementById(id); };
  var canvas = $('screen');
  var notice = $('notice');
  var statusLine = $('status');
  var fs = null;
  var fill = false;

  function say(text, bad) {
    statusLine.textContent = text;
    statusLine.className = bad ? 'bad' : '';
  }

  function showNotice(text, buttons) {
    $('notice-text').textContent = text;
    var box = $('notice-buttons');
    box.textContent = '';
    (buttons || []).forEach(function(b) {
      var button = document.createElement('button');
      button.type = 'button';
      button.textContent = b[0];
      button.addEventListener('click', b[1]);
      box.appendChild(button);
    });
    notice.hidden = false;
    var first = box.querySelector('button');
    if (first) first.focus();
  }

  // ---- The canvas's size (layout.js) ---------------------------------------------

  function layout() { TamafuriLayout.setFill(fill); }

  // ---- Settings files -------------------------------------------------------------

  // The characters of a settings file as the game counts them (carriage
  // returns skipped, a byte 26 ends it), up to limit + 1; -1 when missing.
  function settingChars(name, limit) {
    var data;
    try {
      var stream = fs.open(SETTINGS + '/' + name, 'r');
      data = new Uint8Array(limit + 1 + SETTINGS_SLACK);
      var n = fs.read(stream, data, 0, data.length, 0);
      fs.close(stream);
      data = data.subarray(0, n);
    } catch (e) {
      return -1;
    }
    var count = 0;
    for (var i = 0; i < data.length && count <= limit; i++) {
      if (data[i] === 13) continue;
      if (data[i] === 26) break;
      count++;
    }
    return count;
  }

  function writeSetting(name, chars) {
    fs.writeFile(SETTINGS + '/' + name, 'x'.repeat(chars));
  }

  // Joypad button (1..24) of a select / cansel file, 0 for none.
  function buttonOf(chars) {
    return chars >= 4 && chars <= 27 ? chars - 3 : 0;
  }

  function currentSettings() {
    var speed = settingChars('speed', 4);
    return {
      fill: settingChars('scale', 1) >= 1,
      speed: speed <= 0 ? 0 : speed >= 4 ? 2 : speed,
      confirm: buttonOf(settingChars('select', 32)),
      cancel: buttonOf(settingChars('cansel', 32)),
      mute: settingChars('mute', 1) >= 1,
    };
  }

  function persist() {
    return new Promise(function(resolve) {
      fs.syncfs(false, function(err) { resolve(err); });
    });
  }

  // ---- The game folder ----------------------------------------------------------------

  // Before the game's code is ready: the stored folders are read in while
  // the game downloads.
  function mountGameFolder() {
    fs = Module['FS'];
    var IDBFS = fs.filesystems.IDBFS;
    [GAME, SETTINGS, SAVES].forEach(function(dir) { fs.mkdir(dir); });
    fs.mount(IDBFS, {}, SETTINGS);
    fs.mount(IDBFS, {}, SAVES);
    Module['addRunDependency']('game-folder');
    fs.syncfs(true, function(err) {
      if (err) say('This browser keeps no records for the page (' + err + '): they last until it is closed.', true);
      performance.mark('tamafuri-folder-ready');
      Module['removeRunDependency']('game-folder');
    });
  }

  // Right before the game starts.
  function prepareGameFolder() {
    performance.mark('tamafuri-prerun');
    // A first start gets what the desktop launcher gives one: a window
    // and the 333 ms settling speed.
    if (fs.readdir(SETTINGS).length <= 2) {
      writeSetting('screen', 1);
      writeSetting('speed', 2);
      persist();
    }
    var settings = currentSettings();
    fill = settings.fill;
    layout();
    if (!settings.mute) {
      fs.symlink('/data/Sound_Effect', GAME + '/Sound_Effect');
      fs.symlink('/data/Music', GAME + '/Music');
    }
    fs.chdir(GAME);
  }

  // ---- Records ----------------------------------------------------------------------------

  function downloadRecords() {
    var at = Module['_web_records_pack']();
    if (!at) {
      say('The records could not be packed: ' + Module['UTF8ToString'](Module['_web_records_message']()), true);
      return;
    }
    var bytes = Module['HEAPU8'].slice(at, at + Module['_web_records_size']());
    Module['_web_records_release']();
    var link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], {type: 'application/x-tar'}));
    link.download = 'tamafuri-records.tar';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(link.href); }, 60000);
    say('Records downloaded as tamafuri-records.tar (' + bytes.length + ' bytes).');
  }

  function loadRecords(file) {
    var name = '"' + file.name + '"';
    if (file.size > RECORDS_BOUND) {
      say(name + ' was not loaded: it is larger than 64 MiB, far more than any records. Your records are as they were.', true);
      return;
    }
    file.arrayBuffer().then(function(buffer) {
      var bytes = new Uint8Array(buffer);
      var at = Module['_web_records_buffer'](bytes.length);
      Module['HEAPU8'].set(bytes, at);
      var result = Module['_web_records_load']();
      var message = Module['UTF8ToString'](Module['_web_records_message']());
      Module['_web_records_release']();
      if (result === 1) {
        say(name + ' was not loaded: ' + message + '. Your records are as they were.', true);
        return;
      }
      persist().then(function(err) {
        if (result === 0 && !err) {
          say('Loaded ' + message + ' of records from ' + name + '; they replace the records before.');
        } else {
          say('Loading ' + name + ' went wrong: ' + (err || message), true);
        }
      });
    }, function() {
      say(name + ' could not be read.', true);
    });
  }

  // ---- The settings dialog ----------------------------------------------------------------

  function openSettings() {
    var s = currentSettings();
    var form = $('settings-form');
    form.elements['scale'].value = s.fill ? 'fill' : 'crisp';
    form.elements['speed'].value = String(s.speed);
    form.elements['confirm'].value = String(s.confirm);
    form.elements['cancel'].value = String(s.cancel);
    form.elements['mute'].checked = s.mute;
    $('settings').showModal();
  }

  function saveSettings() {
    var form = $('settings-form');
    var button = function(v) {
      var n = parseInt(v, 10);
      return n >= 1 && n <= 24 ? n + 3 : 0;
    };
    writeSetting('scale', form.elements['scale'].value === 'fill' ? 1 : 0);
    writeSetting('speed', parseInt(form.elements['speed'].value, 10) || 0);
    writeSetting('select', button(form.elements['confirm'].value));
    writeSetting('cansel', button(form.elements['cancel'].value));
    writeSetting('mute', form.elements['mute'].checked ? 1 : 0);
    persist().then(function(err) {
      if (err) {
        say('The settings could not be stored: ' + err, true);
        return;
      }
      location.reload();
    });
  }

  // ---- The game's start and end -------------------------------------------------------------

  function restart(search) {
    location.search = search;
  }

  function gameEnded(status) {
    if (statusLine.dataset.hint) say('');
    delete statusLine.dataset.hint;
    var watching = location.search.indexOf('watch=') >= 0;
    var again = [['Play again', function() { location.reload(); }]];
    if (watching) {
      showNotice(status === 0 ? 'The show has ended.' : 'The show could not be played (see the line below).',
                 [['Watch again', function() { location.reload(); }], ['Play the game', function() { restart(''); }]]);
    } else if (status === 0) {
      showNotice('The game has ended.', again);
    } else {
      showNotice('The game could not start.', again);
    }
  }

  var args = [];
  var params = new URLSearchParams(location.search);
  if (params.has('watch')) {
    args.push('--watch', params.get('watch'));
    if (params.has('pace')) args.push('--pace', params.get('pace'));
    showNotice('Solving level ' + params.get('watch') + '…');
  }

  window.Module = {
    canvas: canvas,
    arguments: args,
    preInit: [mountGameFolder],
    preRun: [prepareGameFolder],
    print: function(text) { console.log(text); },
    printErr: function(text) {
      console.warn(text);
      if (/^tamafuri/.test(text)) say(text, true);
    },
    // Marks for measuring the start (bench/measure_web.mjs).
    onKitOpen: function() {
      performance.mark('tamafuri-kit-open');
      notice.hidden = true;
      ['download', 'upload', 'settings-open'].forEach(function(id) { $(id).disabled = false; });
      $('upload-label').setAttribute('aria-disabled', 'false');
    },
    onFrame: function(frames) {
      if (frames === 1) performance.mark('tamafuri-first-frame');
    },
    onGameEnd: gameEnded,
    onAbort: function(what) {
      showNotice('The game stopped: ' + what, [['Start again', function() { location.reload(); }]]);
    },
  };

  $('download').addEventListener('click', function() {
    downloadRecords();
    canvas.focus({preventScroll: true});
  });
  $('upload').addEventListener('change', function() {
    var file = this.files[0];
    this.value = '';
    if (file) loadRecords(file);
    canvas.focus({preventScroll: true});
  });
  $('settings-open').addEventListener('click', openSettings);
  $('settings').addEventListener('close', function() {
    if (this.returnValue === 'save') saveSettings();
    canvas.focus({preventScroll: true});
  });
  canvas.addEventListener('focus', function() {
    if (statusLine.dataset.hint) say('');
    delete statusLine.dataset.hint;
  });
  canvas.addEventListener('blur', function() {
    if (statusLine.textContent || !notice.hidden || TamafuriLayout.touch()) return;
    say('Click the game to play with the keys.');
    statusLine.dataset.hint = '1';
  });
})();
