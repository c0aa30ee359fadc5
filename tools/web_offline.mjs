// node tools/web_offline.mjs WEB_DIR [ICON_DIR]
//
// Makes the browser version's folder playable offline and installable:
//   - with ICON_DIR (make_icon --sizes ICON_DIR 192 512), the home-screen
//     icons WEB_DIR/icon-192.png and icon-512.png, their pixels deflated
//     (make_icon stores them uncompressed);
//   - WEB_DIR/sw.js, the service worker (platform/web/sw.js) headed by the
//     SHA-256 of every other file of the folder and a version made from
//     them all: a build that changes any byte is a new worker, which the
//     browser takes on its next visit.
// sw.js is written only when its bytes change.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import url from 'node:url';
import zlib from 'node:zlib';

const here = path.dirname(url.fileURLToPath(import.meta.url));
const [webDir, iconDir] = process.argv.slice(2);
if (!webDir) {
  console.error('usage: node tools/web_offline.mjs WEB_DIR [ICON_DIR]');
  process.exit(2);
}

// ---- Icons ----

const crcTable = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

// The same PNG with its image data deflated at the highest level.
function deflatePng(png) {
  const signature = png.subarray(0, 8);
  const kept = [], idat = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    if (type === 'IDAT') idat.push(data);
    else if (type !== 'IEND') kept.push(chunk(type, Buffer.from(data)));
    at += 12 + length;
  }
  const pixels = zlib.inflateSync(Buffer.concat(idat));
  const packed = zlib.deflateSync(pixels, {level: 9, memLevel: 9});
  return Buffer.concat([signature, ...kept, chunk('IDAT', packed), chunk('IEND', Buffer.alloc(0))]);
}

function writeIfChanged(file, bytes) {
  if (fs.existsSync(file) && fs.readFileSync(file).equals(bytes)) return;
  fs.writeFileSync(file, bytes);
}

if (iconDir) {
  for (const size of [192, 512]) {
    const png = fs.readFileSync(path.join(iconDir, `${size}x${size}`, 'tamafuri.png'));
    writeIfChanged(path.join(webDir, `icon-${size}.png`), deflatePng(png));
  }
}

// ---- The service worker ----

const files = {};
for (const name of fs.readdirSync(webDir).sort()) {
  const file = path.join(webDir, name);
  if (name === 'sw.js' || !fs.statSync(file).isFile()) continue;
  files[name] = crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
}
const version = crypto.createHash('sha256').update(JSON.stringify(files)).digest('hex').slice(0, 16);
const template = fs.readFileSync(path.join(here, '../platform/web/sw.js'), 'utf8');
const head = `// Made by tools/web_offline.mjs: the files of this build and their SHA-256.\n'use strict';\n` +
             `const VERSION = '${version}';\n` +
             `const FILES = ${JSON.stringify(files, null, 1)};\n`;
writeIfChanged(path.join(webDir, 'sw.js'), Buffer.from(head + template));
