// Level packs on the page. The address chooses the pack for the start, as
// the desktop launcher's --pack and --daily do:
//
//   #pack=DATA      the pack carried in the address itself: its text
//                   without the comment lines, deflated (raw) and written
//                   in base64url, a few hundred characters
//   #daily          today's daily pack (the date in UTC); #daily=YYYY-MM-DD
//                   that day's
//
// and ?watch=N with either one watches level N of that pack. "Today's
// pack" in the bar plays the daily pack in one click; the Packs dialog
// loads a pack file, plays today's pack too, copies a link
// that carries the pack being played, and goes back to the challenge
// series. The game makes the daily pack itself (app/main_web.cpp), with the
// solver's own --generate --daily, so that it is the same pack, byte for
// byte, as tamafuri-solve makes.
'use strict';

window.TamafuriPacks = (function() {
  var PACK_FILE = '/tmp/pack';          // a pack from a link or a file
  var DAILY_FILE = '/tmp/daily.pack';   // where the game makes the daily pack
  var PACK_FILE_MAX = 64 * 1024;        // pack_file_max
  var $ = function(id) { return document.getElementById(id); };

  function todayUtc() {
    return new Date().toISOString().slice(0, 10);
  }

  // ---- The pack's text in an address ----

  function toBase64url(bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; i += 32768) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
    return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64url(text) {
    var s = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    var bytes = new Uint8Array(s.length);
    for (var i = 0; i < s.length; i++) bytes[i] = s.charCodeAt(i);
    return bytes;
  }

  function through(stream, bytes) {
    var out = new Blob([bytes]).stream().pipeThrough(stream);
    return new Response(out).arrayBuffer().then(function(b) { return new Uint8Array(b); });
  }

  // The pack's lines that matter (comment and blank lines left out), as
  // the data of a #pack= address.
  function encode(text) {
    var lines = text.split('\n').map(function(l) { return l.replace(/\r$/, ''); }).filter(function(l) {
      return l.trim() !== '' && l.charAt(0) !== '#';
    });
    var bytes = new TextEncoder().encode(lines.join('\n') + '\n');
    return through(new CompressionStream('deflate-raw'), bytes).then(toBase64url);
  }

  function decode(data) {
    return Promise.resolve().then(function() {
      return through(new DecompressionStream('deflate-raw'), fromBase64url(data));
    }).then(function(bytes) {
      if (bytes.length > PACK_FILE_MAX) throw new RangeError('it is larger than a pack can be');
      return bytes;
    });
  }

  function linkFor(data) {
    return location.origin + location.pathname + '#pack=' + data;
  }

  // ---- What the address asks for ----

  var hash = location.hash.replace(/^#/, '');
  var chosen = null;  // {kind: 'pack', data} or {kind: 'daily', date}
  var m;
  if ((m = /^pack=([A-Za-z0-9_-]+)$/.exec(hash))) {
    chosen = {kind: 'pack', data: m[1]};
  } else if ((m = /^daily(?:=(\d{4}-\d{2}-\d{2}))?$/.exec(hash))) {
    chosen = {kind: 'daily', date: m[1] || todayUtc()};
  }
  // Another pack in the address (a link pasted into this tab) starts again
  // with it.
  window.addEventListener('hashchange', function() { location.reload(); });

  var args = Module.arguments;
  var watching = args.indexOf('--watch') >= 0;
  var packArgs = [];
  var packText = null;   // the text of the pack played, once known
  var decoded = null;

  function say(text, bad) {
    var line = $('status');
    line.textContent = text;
    line.className = bad ? 'bad' : '';
    line.title = text;
  }

  if (chosen && chosen.kind === 'pack') {
    packArgs = watching ? ['--pack=' + PACK_FILE] : ['--play-pack', PACK_FILE];
    // Settled at once, whether it can be read or not: taken in preRun.
    decoded = decode(chosen.data).then(function(bytes) { return {bytes: bytes}; },
                                       function(e) { return {error: e}; });
  } else if (chosen) {
    packArgs = watching ? ['--daily=' + chosen.date] : ['--play-daily', chosen.date];
    if (!watching) {
      $('notice-text').textContent = 'Making the daily pack of ' + chosen.date + '…';
    }
  }
  Array.prototype.push.apply(args, packArgs);

  // The pack of a link is written for the game before it starts; one that
  // cannot be read leaves the challenge series to play.
  Module.preRun.push(function() {
    if (!decoded) return;
    Module.addRunDependency('pack-link');
    decoded.then(function(got) {
      if (got.bytes) {
        Module.FS.writeFile(PACK_FILE, got.bytes);
        packText = new TextDecoder().decode(got.bytes);
        return;
      }
      args.splice(args.length - packArgs.length, packArgs.length);
      chosen = null;
      var why = got.error instanceof RangeError ? got.error.message : 'it is damaged or cut short';
      say('The pack in this address cannot be read (' + why + '): the challenge series is played.', true);
    }).then(function() {
      Module.removeRunDependency('pack-link');
    });
  });

  function playedText() {
    if (packText === null && chosen && chosen.kind === 'daily') {
      try { packText = Module.FS.readFile(DAILY_FILE, {encoding: 'utf8'}); } catch (e) {}
    }
    return packText;
  }

  function packName(text) {
    var n = /^name:\s*(.*)$/m.exec(text || '');
    return n ? n[1].trim() : '';
  }

  // ---- The Packs dialog ----

  var dialog = document.createElement('dialog');
  dialog.id = 'packs';
  dialog.innerHTML =
    '<form method="dialog">' +
    '<h2>Level packs</h2>' +
    '<p id="packs-now"></p>' +
    '<p><button type="button" id="packs-daily"></button></p>' +
    '<p><label class="button" id="packs-file-label">Play a pack file…' +
    '<input type="file" id="packs-file" accept=".txt,.pack,text/plain"></label></p>' +
    '<p id="packs-link-row"><button type="button" id="packs-copy">Copy a link to this pack</button> ' +
    '<input type="text" id="packs-link" readonly aria-label="The link to this pack"></p>' +
    '<p id="packs-series-row"><button type="button" id="packs-series">Play the challenge series</button></p>' +
    '<p id="packs-message" role="status"></p>' +
    '<p class="buttons"><button type="submit" value="close">Close</button></p>' +
    '</form>';
  document.body.appendChild(dialog);
  var openButton = $('packs-open');
  if (!openButton) {
    openButton = document.createElement('button');
    openButton.type = 'button';
    openButton.id = 'packs-open';
    openButton.textContent = 'Packs';
    openButton.disabled = true;
    $('settings-open').insertAdjacentElement('afterend', openButton);
  }

  function message(text, bad) {
    var p = $('packs-message');
    p.textContent = text;
    p.className = bad ? 'bad' : '';
  }

  function go(newHash) {
    if (location.hash === newHash) location.reload();
    else location.hash = newHash;
  }

  function openPacks() {
    var text = playedText();
    var playing = chosen && text;
    $('packs-now').textContent = playing ? 'Playing the pack "' + packName(text) + '" as the challenge series.'
                                         : 'Playing the challenge series.';
    $('packs-daily').textContent = "Play today's pack (" + todayUtc() + ', UTC)';
    $('packs-link-row').hidden = !playing;
    $('packs-series-row').hidden = !chosen;
    $('packs-link').value = '';
    message('');
    if (playing) {
      encode(text).then(function(data) { $('packs-link').value = linkFor(data); });
    }
    dialog.showModal();
  }

  function copyLink() {
    var field = $('packs-link');
    var text = playedText();
    if (!text) return;
    encode(text).then(function(data) {
      field.value = linkFor(data);
      var copied = navigator.clipboard && navigator.clipboard.writeText ? navigator.clipboard.writeText(field.value)
                                                                         : Promise.reject(new Error('no clipboard'));
      return copied.then(function() {
        message('The link is copied (' + field.value.length + ' characters): whoever opens it plays this pack.');
      }, function() {
        field.select();
        message('Copy the link above: whoever opens it plays this pack.');
      });
    });
  }

  function playFile(file) {
    var name = '"' + file.name + '"';
    if (file.size > PACK_FILE_MAX) {
      message(name + ' is no pack: it is larger than 64 KiB.', true);
      return;
    }
    file.arrayBuffer().then(function(buffer) {
      var bytes = new Uint8Array(buffer);
      Module.HEAPU8.set(bytes, Module._web_pack_buffer(bytes.length));
      var bad = Module._web_pack_check();
      var said = Module.UTF8ToString(Module._web_pack_message());
      if (bad) {
        message(name + ' is no pack the game can play: ' + said + '.', true);
        return;
      }
      return encode(new TextDecoder().decode(bytes)).then(function(data) { go('#pack=' + data); });
    }, function() {
      message(name + ' could not be read.', true);
    });
  }

  openButton.addEventListener('click', openPacks);
  $('packs-daily').addEventListener('click', function() { go('#daily'); });
  $('daily').addEventListener('click', function() { go('#daily'); });
  $('packs-copy').addEventListener('click', copyLink);
  $('packs-series').addEventListener('click', function() {
    location.href = location.origin + location.pathname + location.search;
  });
  $('packs-file').addEventListener('change', function() {
    var file = this.files[0];
    this.value = '';
    if (file) playFile(file);
  });
  dialog.addEventListener('close', function() { $('screen').focus({preventScroll: true}); });

  var onKitOpen = Module.onKitOpen;
  Module.onKitOpen = function(kit) {
    if (onKitOpen) onKitOpen(kit);
    openButton.disabled = false;
    var text = playedText();
    if (chosen && text && !watching) say('Playing the pack "' + packName(text) + '": "Challenge Series" holds its levels.');
  };

  return {
    chosen: function() { return chosen; },
    text: playedText,
    encode: encode,
    decode: decode,
  };
})();
