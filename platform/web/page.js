// The page around the game: the game folder in the browser, the canvas's
// size, the records to download and load, the settings, and what the page
// says when the game has ended. The game itself (tamafuri.js, .wasm) runs
// unchanged on the browser kit (platform/web/kit_web.cpp, kit_web.js).
//
// The game folder is /game in Emscripten's file system, the working
// directory of the game. Save_data and Configuration_data are kept in the
// browser's IndexedDB: read while the game downloads, put into the game
// folder once the game's code is ready for them, and merged back after
// every save, before the game goes on (the kit waits in keep_saved_files).
// Sound_Effect and Music are links to the default sounds shipped in
// tamafuri.data, left out while the player has muted the game, as the
// desktop launcher moves them away.
'use strict';

(function() {
  var GAME = '/game';
  var SETTINGS = GAME + '/Configuration_data';
  var SAVES = GAME + '/Save_data';
  var RECORDS_BOUND = 64 * 1024 * 1024;  // records_archive_bound
  var SETTINGS_SLACK = 4096;  // read no further past the characters that matter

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

  // ---- The store: the game folder in the browser's IndexedDB -----------------------

  // Each folder is a database of its own, named by its path, with one entry
  // a file or folder under it keyed by its path: a folder {timestamp, mode},
  // a file {timestamp, mode, contents}. It is the layout in which earlier
  // versions of the page (Emscripten's IDBFS) kept the records, so that
  // theirs are read as they are.
  var FOLDERS = [SAVES, SETTINGS];
  var DB_VERSION = 21;
  var DB_FILES = 'FILE_DATA';
  // Every tab and window of the page reads and merges the store under this
  // lock, one at a time.
  var LOCK = 'tamafuri-game-folder';
  var S_IFMT = 61440, S_IFDIR = 16384, S_IFREG = 32768;

  var store = {
    state: 'reading',  // then 'ok', 'none' (no store to keep records in) or 'unreadable'
    dbs: {},           // folder -> its IDBDatabase
    stored: {},        // folder -> {path: entry}: what the store held at the last read or merge
    refused: false,    // the last save was refused by the browser
  };

  // An entry: {dir: true, mode} or {dir: false, mode, bytes}.
  function same(a, b) {
    if (!a || !b) return !a && !b;
    if (a.dir || b.dir) return a.dir === b.dir;
    if (a.bytes.length !== b.bytes.length) return false;
    for (var i = 0; i < a.bytes.length; i++) if (a.bytes[i] !== b.bytes[i]) return false;
    return true;
  }

  function bytesOf(c) {
    if (c instanceof Uint8Array) return c;
    if (ArrayBuffer.isView(c)) return new Uint8Array(c.buffer, c.byteOffset, c.byteLength);
    if (c instanceof ArrayBuffer) return new Uint8Array(c);
    if (Array.isArray(c)) return Uint8Array.from(c);
    return null;
  }

  // The entry stored under key in a folder's database, or null when it is
  // none the game folder can take (it is then left alone).
  function storedEntry(folder, key, value) {
    if (typeof key !== 'string' || key.indexOf(folder + '/') !== 0 || /\/\.\.?(\/|$)|\/\//.test(key)) return null;
    if (!value || typeof value.mode !== 'number') return null;
    if ((value.mode & S_IFMT) === S_IFDIR) return {dir: true, mode: value.mode};
    var bytes = bytesOf(value.contents);
    if ((value.mode & S_IFMT) !== S_IFREG || !bytes) return null;
    return {dir: false, mode: value.mode, bytes: bytes};
  }

  function withLock(fn) {
    if (navigator.locks && navigator.locks.request) return navigator.locks.request(LOCK, fn);
    return Promise.resolve().then(fn);
  }

  function openDb(name) {
    return new Promise(function(resolve, reject) {
      var req;
      try {
        req = indexedDB.open(name, DB_VERSION);
      } catch (e) {
        reject(e);
        return;
      }
      req.onupgradeneeded = function() {
        var db = req.result;
        var files = db.objectStoreNames.contains(DB_FILES) ? req.transaction.objectStore(DB_FILES)
                                                           : db.createObjectStore(DB_FILES);
        if (!files.indexNames.contains('timestamp')) files.createIndex('timestamp', 'timestamp', {unique: false});
      };
      req.onsuccess = function() { resolve(req.result); };
      req.onerror = function(e) {
        e.preventDefault();
        reject(req.error);
      };
    });
  }

  // Every entry of a folder's database (a transaction given, within it);
  // rejects when any is one the game folder cannot take.
  function readEntries(files, folder, done, fail) {
    var entries = {};
    var req = files.openCursor();
    req.onsuccess = function() {
      var cursor = req.result;
      if (!cursor) {
        done(entries);
        return;
      }
      var entry = storedEntry(folder, cursor.key, cursor.value);
      if (!entry) {
        fail(new Error('an entry of ' + folder + ' is no file of the game (' + String(cursor.key).slice(0, 80) + ')'));
        return;
      }
      entries[cursor.key] = entry;
      cursor.continue();
    };
  }

  function readFolder(folder) {
    return openDb(folder).catch(function(e) {
      throw {none: true, error: e};
    }).then(function(db) {
      store.dbs[folder] = db;
      return new Promise(function(resolve, reject) {
        var entries = null, failed = null;
        var tx = db.transaction(DB_FILES, 'readonly');
        readEntries(tx.objectStore(DB_FILES), folder, function(e) { entries = e; }, function(e) {
          failed = e;
          tx.abort();
        });
        tx.oncomplete = function() { resolve(entries); };
        tx.onabort = function() { reject(failed || tx.error || new Error('the read was cut off')); };
      });
    });
  }

  // Started at once, while the game downloads; the game folder takes what
  // it read once the game's code is ready (prepareGameFolder).
  var storeRead = (typeof indexedDB === 'undefined' || !indexedDB)
      ? Promise.reject({none: true, error: new Error('this browser has no IndexedDB')})
      : withLock(function() { return Promise.all(FOLDERS.map(readFolder)); });
  storeRead.catch(function() {});

  function why(e) {
    if (!e) return 'no reason given';
    if (e.name === 'QuotaExceededError') return "this browser's storage for the page is full";
    return (e.name && e.name !== 'Error' ? e.name + ': ' : '') + (e.message || String(e));
  }

  // The game folder's files under folder: path -> entry.
  function localEntries(folder) {
    var out = {};
    var walk = function(dir) {
      fs.readdir(dir).forEach(function(name) {
        if (name === '.' || name === '..') return;
        var path = dir + '/' + name;
        var st = fs.lstat(path);
        if (fs.isDir(st.mode)) {
          out[path] = {dir: true, mode: st.mode};
          walk(path);
        } else if (fs.isFile(st.mode)) {
          out[path] = {dir: false, mode: st.mode, bytes: fs.readFile(path)};
        }
      });
    };
    walk(folder);
    return out;
  }

  // Makes the game folder's files under folder go from `from` to `to`.
  function putLocal(from, to) {
    Object.keys(to).sort().forEach(function(path) {
      var e = to[path];
      if (same(from[path], e)) return;
      if (from[path] && from[path].dir !== e.dir) {
        if (from[path].dir) fs.rmdir(path); else fs.unlink(path);
      }
      if (e.dir) fs.mkdirTree(path);
      else fs.writeFile(path, e.bytes);
    });
    Object.keys(from).sort().reverse().forEach(function(path) {
      if (to[path]) return;
      if (!from[path].dir) fs.unlink(path);
      else if (fs.readdir(path).length <= 2) fs.rmdir(path);
    });
  }

  // A newline as the practice logs store it (web_log_newline).
  var logNewline = -1;

  function concat(parts) {
    var n = 0;
    parts.forEach(function(p) { n += p.length; });
    var out = new Uint8Array(n);
    n = 0;
    parts.forEach(function(p) {
      out.set(p, n);
      n += p.length;
    });
    return out;
  }

  // A log changed here and in the store since the last merge: the records
  // added on each side both land. A log only grows by whole records, so the
  // records this tab added since then go after those of the store; a log
  // replaced here (loaded records) keeps what the store gained meanwhile.
  function mergeLog(base, local, remote) {
    if (logNewline < 0) logNewline = Module['_web_log_newline']();
    var parts = function(e) {
      var b = e && !e.dir ? e.bytes : new Uint8Array(0);
      return {bytes: b, whole: b.lastIndexOf(logNewline) + 1};
    };
    var B = parts(base), L = parts(local), R = parts(remote);
    var startsWithBase = function(x) {
      if (x.whole < B.whole) return false;
      for (var i = 0; i < B.whole; i++) if (x.bytes[i] !== B.bytes[i]) return false;
      return true;
    };
    var mode = (local || remote).mode || S_IFREG | 438;
    if (startsWithBase(L)) {
      var added = L.bytes.subarray(B.whole, L.whole);
      if (!added.length) return remote || local;
      // A half record at the store's end is cut off, as the game does
      // before it appends, so that the digits cannot join.
      return {dir: false, mode: mode, bytes: concat([R.bytes.subarray(0, R.whole), added, L.bytes.subarray(L.whole)])};
    }
    var gained = startsWithBase(R) ? R.bytes.subarray(B.whole, R.whole) : new Uint8Array(0);
    if (!local && !gained.length) return null;
    return {dir: false, mode: mode, bytes: concat([L.bytes.subarray(0, L.whole), gained, L.bytes.subarray(L.whole)])};
  }

  // A marker: missing, played (empty) or cleared (the token); a clear is
  // never taken back by a game that only played.
  function markerRank(e) {
    return !e || e.dir ? 0 : e.bytes.length === 0 ? 1 : 2;
  }

  // One path, changed here (local against base), in the store (remote
  // against base), or both. replace: the game folder's file wins (loaded
  // records).
  function mergeEntry(folder, path, base, local, remote, replace) {
    if (same(local, base)) return remote;
    if (replace || same(remote, base) || same(remote, local)) return local;
    // Changed on both sides: a setting as it was saved here last; a folder
    // stays.
    if (folder === SETTINGS) return local;
    if ((local && local.dir) || (remote && remote.dir)) return local && local.dir ? local : remote;
    if (/^log_/.test(path.slice(path.lastIndexOf('/') + 1))) return mergeLog(base, local, remote);
    return markerRank(local) >= markerRank(remote) ? local : remote;
  }

  // Merges the game folder's changes under folder into its database, file
  // by file, in one transaction that the browser commits to the disk before
  // it completes; then the game folder takes what other tabs stored.
  // Resolves with the error that kept the store from taking it, or null.
  function mergeFolder(folder, replace) {
    var db = store.dbs[folder];
    var base = store.stored[folder];
    var local = localEntries(folder);
    return new Promise(function(resolve) {
      var tx;
      try {
        tx = db.transaction(DB_FILES, 'readwrite', {durability: 'strict'});
      } catch (e) {
        resolve(e);
        return;
      }
      var files = tx.objectStore(DB_FILES);
      var merged = {}, unreadable = {};
      var req = files.openCursor();
      var remote = {};
      req.onsuccess = function() {
        var cursor = req.result;
        if (cursor) {
          var entry = storedEntry(folder, cursor.key, cursor.value);
          if (entry) remote[cursor.key] = entry;
          else unreadable[cursor.key] = true;  // never written over
          cursor.continue();
          return;
        }
        var paths = {};
        [base, local, remote].forEach(function(set) { Object.keys(set).forEach(function(p) { paths[p] = true; }); });
        Object.keys(paths).forEach(function(path) {
          if (unreadable[path]) return;
          var m = mergeEntry(folder, path, base[path], local[path], remote[path], replace);
          if (m) merged[path] = m;
          if (same(m, remote[path])) return;
          if (!m) {
            files.delete(path);
          } else if (m.dir) {
            files.put({timestamp: new Date(), mode: m.mode}, path);
          } else {
            files.put({timestamp: new Date(), mode: m.mode, contents: m.bytes}, path);
          }
        });
      };
      tx.oncomplete = function() {
        store.stored[folder] = merged;
        try {
          putLocal(local, merged);
        } catch (e) {
          resolve(e);
          return;
        }
        resolve(null);
      };
      tx.onabort = function() { resolve(tx.error || new Error('the browser cut the save off')); };
    });
  }

  // Runs the steps that change the game folder one after the other, the
  // game sleeping on meanwhile (the kit's hold), so that no save of the
  // game comes between a merge's reading of the folder and its writing.
  var turns = Promise.resolve();

  function inTurn(step) {
    var run = function() {
      var kit = Module['kitWeb'];
      if (kit) kit.hold();
      var release = function() { if (kit) kit.release(); };
      return Promise.resolve().then(step).then(function(v) {
        release();
        return v;
      }, function(e) {
        release();
        throw e;
      });
    };
    var result = turns.then(run, run);
    turns = result.catch(function() {});
    return result;
  }

  // Both folders merged into the store: the error that kept it from taking
  // the changes, or null.
  function mergeAll(replace) {
    if (store.state !== 'ok') return Promise.resolve(null);
    return withLock(function() {
      return mergeFolder(SAVES, replace).then(function(saves) {
        return mergeFolder(SETTINGS, false).then(function(settings) { return saves || settings; });
      });
    });
  }

  function saidRefused(error) {
    if (error) {
      store.refused = true;
      say('The last save could not be stored: ' + why(error) + '. It lasts only while this page is open; ' +
          'everything stored before is kept. Once the browser has room again, the next save stores it too.', true);
    } else if (store.refused) {
      store.refused = false;
      say('The records are stored again, the ones the browser refused before among them.');
    }
    return error;
  }

  // After a change of the game's (every save) or the page's own (change,
  // made in turn): the changes merged into the store. Resolves with the
  // error that kept the store from taking them, or null.
  function keepFiles(change) {
    return inTurn(function() {
      if (change) change();
      return mergeAll(false);
    }).then(saidRefused, function(e) { return saidRefused(e || new Error('the save failed')); });
  }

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

  // The chosen keys by job, as the launcher's --keys orders them; their
  // names and numbers come from the game's key table, through the kit.
  var KEY_JOBS = ['up', 'down', 'left', 'right', 'confirm', 'cancel'];
  var OWN_KEYS = {up: 200, down: 208, left: 203, right: 205, confirm: 28, cancel: 1};

  function keyNameOf(code) {
    var k = Module['kitWeb'];
    if (k) k.readKeys();
    return code > 0 && k && k.keyNames[code] ? k.keyNames[code] : '';
  }

  function volumeOf(chars) {
    return chars < 0 ? 100 : Math.min(chars, 100);
  }

  function currentSettings() {
    var speed = settingChars('speed', 4);
    var keys = {};
    KEY_JOBS.forEach(function(job) { keys[job] = keyNameOf(settingChars('key_' + job, 256)); });
    return {
      music: volumeOf(settingChars('music_volume', 100)),
      effects: volumeOf(settingChars('effects_volume', 100)),
      keys: keys,
      fill: settingChars('scale', 1) >= 1,
      speed: speed <= 0 ? 0 : speed >= 4 ? 2 : speed,
      confirm: buttonOf(settingChars('select', 32)),
      cancel: buttonOf(settingChars('cansel', 32)),
      mute: settingChars('mute', 1) >= 1,
      // As on the desktop: full screen when the screen file is missing or
      // empty; English and shapes at one character.
      windowed: settingChars('screen', 1) >= 1,
      english: settingChars('english', 1) >= 1,
      shapes: settingChars('shapes', 1) >= 1,
    };
  }

  // ---- The game folder ----------------------------------------------------------------

  // Once the game's code is ready and before it starts: the game folder
  // takes what the store holds. A store that could not be read is never
  // written: the page says so, and the game plays without it.
  function prepareGameFolder() {
    performance.mark('tamafuri-prerun');
    fs = Module['FS'];
    [GAME, SETTINGS, SAVES].forEach(function(dir) { fs.mkdir(dir); });
    Module['addRunDependency']('game-folder');
    storeRead.then(function(folders) {
      FOLDERS.forEach(function(folder, i) {
        var entries = folders[i];
        Object.keys(entries).sort().forEach(function(path) {
          if (entries[path].dir) fs.mkdirTree(path);
          else fs.writeFile(path, entries[path].bytes);
        });
        store.stored[folder] = entries;
      });
      store.state = 'ok';
      // Kept for good, not cleared when the browser runs short of room.
      if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(function() {});
    }).catch(function(e) {
      if (e && e.none) {
        store.state = 'none';
        say('This browser keeps no records for the page (' + why(e.error) + '): they last only until it is closed.', true);
      } else {
        store.state = 'unreadable';
        say('The records and settings kept in this browser could not be read (' + why(e) + '). The game plays ' +
            'without them and stores nothing, so what is kept stays as it is: reload the page to try again.', true);
      }
    }).then(function() {
      performance.mark('tamafuri-folder-ready');
      // A first start gets what the desktop launcher gives one: a window
      // and the 333 ms settling speed.
      var first = fs.readdir(SETTINGS).length <= 2;
      if (first) {
        writeSetting('screen', 1);
        writeSetting('speed', 2);
      }
      var settings = currentSettings();
      fill = settings.fill;
      layout();
      // Full screen comes with the player's first key or tap (a page may
      // ask for it only then).
      if (!settings.windowed) TamafuriFullscreen.atFirstGesture();
      if (!settings.mute) {
        fs.symlink('/data/Sound_Effect', GAME + '/Sound_Effect');
        fs.symlink('/data/Music', GAME + '/Music');
      }
      fs.chdir(GAME);
      return first ? keepFiles(null) : null;
    }).catch(function(e) {
      say('The game folder could not be made ready: ' + why(e), true);
    }).then(function() {
      Module['removeRunDependency']('game-folder');
    });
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

  // An archive loaded all or nothing: the records of the game folder and
  // of the store are replaced by its files only when every one of them is
  // written and stored; otherwise both stay as they were.
  function loadRecords(file) {
    var name = '"' + file.name + '"';
    var kept = ' Your records are as they were.';
    if (file.size > RECORDS_BOUND) {
      say(name + ' was not loaded: it is larger than 64 MiB, far more than any records.' + kept, true);
      return;
    }
    file.arrayBuffer().then(function(buffer) {
      var bytes = new Uint8Array(buffer);
      var before = null, result = 1, message = '';
      return inTurn(function() {
        before = localEntries(SAVES);
        var at = Module['_web_records_buffer'](bytes.length);
        Module['HEAPU8'].set(bytes, at);
        result = Module['_web_records_load']();
        message = Module['UTF8ToString'](Module['_web_records_message']());
        Module['_web_records_release']();
        if (result !== 0) {
          // Refused (1), or not every file written (2): the folder goes
          // back to what it held.
          if (result !== 1) putLocal(localEntries(SAVES), before);
          return null;
        }
        return mergeAll(true).then(function(error) {
          if (error) putLocal(localEntries(SAVES), before);
          return error;
        });
      }).then(function(error) {
        if (result === 1) {
          say(name + ' was not loaded: ' + (message || 'it is no records archive') + '.' + kept, true);
        } else if (result !== 0) {
          say(name + ' was not loaded: ' + (message || 'its files could not be written') + '.' + kept, true);
        } else if (error) {
          say(name + ' was not loaded: it could not be stored (' + why(error) + ').' + kept, true);
        } else {
          say('Loaded ' + message + ' of records from ' + name + '; they replace the records before.');
        }
      });
    }).catch(function(e) {
      say(name + ' could not be read (' + why(e) + ').' + kept, true);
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
    form.elements['screen'].value = s.windowed ? 'window' : 'full';
    form.elements['english'].checked = s.english;
    form.elements['shapes'].checked = s.shapes;
    form.elements['music'].value = String(s.music);
    form.elements['effects'].value = String(s.effects);
    KEY_JOBS.forEach(function(job) { form.elements['key_' + job].value = s.keys[job]; });
    // Closed by Esc, the dialog saves nothing, whatever closed it before.
    $('settings').returnValue = '';
    $('settings').showModal();
  }

  // The chosen keys of the form as key numbers by job (0: none), or a
  // message saying why they cannot be taken, as the launcher refuses them.
  function chosenKeys(form) {
    var codes = {}, taken = {};
    for (var i = 0; i < KEY_JOBS.length; i++) {
      var job = KEY_JOBS[i];
      var name = form.elements['key_' + job].value.trim().toLowerCase();
      Module['kitWeb'].readKeys();
      var code = name === '' || name === '-' ? 0 : Module['kitWeb'].keyByName[name];
      if (code === undefined) return 'There is no key "' + name + '" for ' + job + '.';
      if (code === OWN_KEYS[job]) code = 0;
      if (code) {
        for (var other in OWN_KEYS) {
          if (OWN_KEYS[other] === code) return 'The key "' + name + '" is ' + other + ' already.';
        }
        if (taken[code]) return 'The key "' + name + '" would have two jobs.';
        taken[code] = true;
      }
      codes[job] = code;
    }
    return codes;
  }

  function saveSettings() {
    var form = $('settings-form');
    var keys = chosenKeys(form);
    if (typeof keys === 'string') {
      // Not the focus hint: the message stays when the game takes the keys again.
      delete statusLine.dataset.hint;
      say(keys + ' The settings are as they were.', true);
      return;
    }
    var volume = function(v) {
      var n = parseInt(v, 10);
      return n >= 0 && n <= 100 ? n : 100;
    };
    writeSetting('music_volume', volume(form.elements['music'].value));
    writeSetting('effects_volume', volume(form.elements['effects'].value));
    KEY_JOBS.forEach(function(job) { writeSetting('key_' + job, keys[job]); });
    var button = function(v) {
      var n = parseInt(v, 10);
      return n >= 1 && n <= 24 ? n + 3 : 0;
    };
    var scale = form.elements['scale'].value === 'fill' ? 1 : 0;
    var speed = parseInt(form.elements['speed'].value, 10) || 0;
    var confirm = button(form.elements['confirm'].value);
    var cancel = button(form.elements['cancel'].value);
    var mute = form.elements['mute'].checked ? 1 : 0;
    var screen = form.elements['screen'].value === 'full' ? 0 : 1;
    var english = form.elements['english'].checked ? 1 : 0;
    var shapes = form.elements['shapes'].checked ? 1 : 0;
    keepFiles(function() {
      writeSetting('screen', screen);
      writeSetting('english', english);
      writeSetting('shapes', shapes);
      writeSetting('scale', scale);
      writeSetting('speed', speed);
      writeSetting('select', confirm);
      writeSetting('cansel', cancel);
      writeSetting('mute', mute);
    }).then(function(error) {
      if (store.state !== 'ok') {
        say('The settings could not be stored: this page keeps nothing in this browser now (see above).', true);
        return;
      }
      if (error) {
        say('The settings could not be stored: ' + why(error) + '. The game goes on with the settings before.', true);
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
    preRun: [prepareGameFolder],
    // After every save of the game (the kit's keep_saved_files).
    onKeepFiles: function() { return keepFiles(null); },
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
  // Back in this tab: the game folder takes what other tabs stored meanwhile.
  document.addEventListener('visibilitychange', function() {
    if (document.visibilityState === 'visible' && store.state === 'ok') keepFiles(null);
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
