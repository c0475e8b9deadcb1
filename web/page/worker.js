// The page's worker: the engine (the self-extractor's own code in
// WebAssembly) runs here, so the page stays responsive while a large member
// is tested. The page's File reaches the engine piece by piece, through
// windows of a few megabytes (see below), never copied whole into memory
// but for a file small enough to fit them. Files the run writes come back
// through the same bridge; .zip files are made with fflate, and signatures
// checked with libsodium, both bundled with this script: nothing of the
// file or of a key leaves the page.
'use strict';

let engine = null;  // the module's promise, once asked for

function wasmBytes() {
  const text = atob(SFX_WASM_BASE64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// One module for every request, however many come before it is loaded.
function loadEngine() {
  if (!engine) engine = createSfxEngine({ wasmBinary: wasmBytes() });
  return engine;
}

// The file is read in windows of this many bytes, the last few kept (32 MiB
// at most, whatever the file's size): the engine reads a header here and a
// chunk there, often a few bytes at a time, walks the headers once before it
// reads the members, and each read of a File costs far more than copying
// from memory, the less per byte the larger the read. The windows are kept
// from one request to the next for the same opened file: a second Test of
// a file that fits them reads nothing from it again and leaves nothing
// behind for the collector, and one of a larger file reads again only what
// they do not hold.
const kWindowBytes = 4 << 20;
const kWindowsKept = 8;

// The windows of the file opened last: the page gives each file it opens a
// number of its own, sent with every request about it.
const kept = { fileNumber: 0, windows: [] };  // windows: { start, bytes }, the one used last first

// The bridge's handlers for one call into the engine. `sink` receives the
// files the run writes (none: the run writes none that reach here).
function bridge(file, fileNumber, sink, reportProgress) {
  const reader = new FileReaderSync();
  if (kept.fileNumber !== fileNumber) Object.assign(kept, { fileNumber, windows: [] });
  const windows = kept.windows;
  let last = 0;
  function windowAt(position) {
    const found = windows.findIndex((w) => position >= w.start && position - w.start < w.bytes.length);
    if (found >= 0) {
      const w = windows[found];
      windows.splice(found, 1);
      windows.unshift(w);
      return w;
    }
    const start = position - (position % kWindowBytes);
    const bytes = new Uint8Array(reader.readAsArrayBuffer(file.slice(start, start + kWindowBytes)));
    if (position - start >= bytes.length) return null;
    windows.unshift({ start, bytes });
    if (windows.length > kWindowsKept) windows.pop();
    return windows[0];
  }
  return {
    read(offset, view) {
      try {
        for (let at = 0; at < view.length;) {
          const w = windowAt(offset + at);
          if (!w) return false;
          const from = offset + at - w.start;
          const n = Math.min(view.length - at, w.bytes.length - from);
          view.set(w.bytes.subarray(from, from + n), at);
          at += n;
        }
        return true;
      } catch (e) {
        return false;
      }
    },
    begin(path) { sink.begin(path); },
    write(bytes) { sink.write(bytes); return true; },
    modified(seconds) { sink.modified(seconds); },
    mode(bits) { sink.mode(bits); },
    end(keep, date, time) { sink.end(keep, date, time); },
    folder(path) { sink.folder(path); },
    progress(done, total) {
      const now = Date.now();
      if (done === total || now - last >= 50) {
        last = now;
        reportProgress(done, total);
      }
    },
  };
}

// Collects the files of a run: path, bytes, whether the run kept it, its
// packed DOS date and time, and where the archive's records give them its
// modification time (seconds since 1970, UTC) and POSIX mode; and the
// folders the run made.
function collector() {
  const files = [];
  const folders = [];
  let parts = [];
  return {
    files,
    folders,
    begin(path) {
      parts = [];
      files.push({ path, bytes: null, kept: false, date: 0, time: 0, modified: null, mode: null });
    },
    write(bytes) { parts.push(bytes); },
    modified(seconds) { files[files.length - 1].modified = seconds; },
    mode(bits) { files[files.length - 1].mode = bits; },
    folder(path) { folders.push(path); },
    end(keep, date, time) {
      const file = files[files.length - 1];
      let size = 0;
      for (const p of parts) size += p.length;
      file.bytes = new Uint8Array(size);
      let at = 0;
      for (const p of parts) { file.bytes.set(p, at); at += p.length; }
      parts = [];
      Object.assign(file, { kept: keep, date, time });
    },
  };
}

const dropping = { begin() {}, write() {}, modified() {}, mode() {}, end() {}, folder() {} };

// Calls the engine's `name` over `file`, its progress told as that of
// request `id`.
function call(module, request, name, sink, extra) {
  const { id, file } = request;
  const progress = (done, total) => postMessage({ op: 'progress', id, done, total });
  module.sfxPage = bridge(file, request.fileNumber, sink, progress);
  const args = [file.name, file.size].concat(extra || []);
  const types = ['string', 'number'].concat((extra || []).map(() => 'number'));
  const pointer = module.ccall(name, 'number', types, args);
  const text = module.UTF8ToString(pointer);
  module.ccall('sfx_page_free', null, ['number'], [pointer]);
  module.sfxPage = null;
  return JSON.parse(text);
}

// A DOS date and time as a local Date, within the years a .zip can hold.
function dosDate(date, time) {
  const d = new Date(1980 + (date >> 9), ((date >> 5) & 15) - 1, date & 31,
    time >> 11, (time >> 5) & 63, (time & 31) * 2);
  if (isNaN(d) || d.getFullYear() < 1980) return new Date(1980, 0, 1);
  if (d.getFullYear() > 2099) return new Date(2099, 11, 31, 23, 59, 58);
  return d;
}

// A path as a name inside a .zip: relative, no empty, "." or ".." parts,
// no control characters. The engine gives only such paths; this holds
// whatever it is given.
function zipName(path) {
  return path.split('/').filter((part) => part !== '' && part !== '.' && part !== '..')
    .map((part) => part.replace(/[\u0000-\u001f\u007f]/g, '_')).join('/') || '_';
}

// The zip's options for a file or folder with a modification time and a
// POSIX mode from the archive's records: the time, to the second and in
// UTC, also in an extended timestamp field (0x5455) beside the DOS stamp's
// local time; the mode as a Unix entry's attributes.
function stampOptions(options, seconds, unixMode) {
  if (seconds !== null && seconds !== undefined) {
    const when = new Date(seconds * 1000);
    if (when.getFullYear() >= 1980 && when.getFullYear() <= 2099) options.mtime = when;
    if (seconds >= -0x80000000 && seconds <= 0x7fffffff) {
      const t = seconds | 0;
      options.extra = { 0x5455: new Uint8Array([1, t & 255, (t >> 8) & 255, (t >> 16) & 255, (t >>> 24) & 255]) };
    }
  }
  if (unixMode !== null && unixMode !== undefined) {
    options.os = 3;
    options.attrs = (unixMode << 16) | (unixMode & 0o40000 ? 0x10 : 0);
  }
  return options;
}

// The .zip of the files the run kept; those it did not keep (damaged) are
// left out, as are the members it wrote no file for, and the page names
// them from the run's answer. A file keeps its executable bits (the rest
// of its mode is that of a plain file) and its modification time to the
// second where the archive's records give them. The folders the run made
// that hold no file kept are entries of their own, so that they are there
// when the .zip is unpacked.
function makeZip(files, folders) {
  const entries = Object.create(null);
  const holders = new Set();
  for (const f of files) {
    if (!f.kept) continue;
    const name = zipName(f.path);
    // A later file of the same path replaces the earlier, as on a disk.
    const mode = f.mode === null ? null : 0o100644 | (f.mode & 0o111);
    entries[name] = [f.bytes, stampOptions({ level: 6, mtime: dosDate(f.date, f.time) }, f.modified, mode)];
    for (let at = name.indexOf('/'); at > 0; at = name.indexOf('/', at + 1)) holders.add(name.slice(0, at));
  }
  for (const path of folders) {
    const name = zipName(path);
    if (holders.has(name) || (name + '/') in entries) continue;
    entries[name + '/'] = [new Uint8Array(0), stampOptions({ level: 0 }, null, 0o40755)];
  }
  return fflate.zipSync(entries);
}

// ---- Signatures ------------------------------------------------------

function hexBytes(hex) {
  const bytes = new Uint8Array(hex.length / 2);
  for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
  return bytes;
}

// A key ID as minisign shows it: its 8 bytes as a little-endian number.
function keyIdText(bytes) {
  let text = '';
  for (let i = bytes.length - 1; i >= 0; i--) text += bytes[i].toString(16).toUpperCase().padStart(2, '0');
  return text;
}

// A public key in minisign's format, from the text of its .pub file or its
// base64 line alone: { keyId, key } or { error }.
function publicKeyOf(text) {
  const lines = text.split(/\r?\n/).map((line) => line.trim()).filter((line) => line !== '');
  const line = lines.length > 0 && lines[0].startsWith('untrusted comment:') ? lines[1] : lines[0];
  if (!line || lines.length > (lines[0].startsWith('untrusted comment:') ? 2 : 1)) {
    return { error: 'That is not a public key of minisign\'s format: give the .pub file, or its key line alone.' };
  }
  let bytes;
  try {
    bytes = sodium.from_base64(line, sodium.base64_variants.ORIGINAL);
  } catch (e) {
    bytes = null;
  }
  if (!bytes || bytes.length !== 42 || bytes[0] !== 0x45 || bytes[1] !== 0x64) {
    return { error: 'That is not an Ed25519 public key of minisign\'s format.' };
  }
  return { keyId: bytes.subarray(2, 10), key: bytes.subarray(10) };
}

// Checks the file's signature with the public key in `keyText`, as sfxtool
// verify does: the key must be the signer's; the signature covers the
// file's first signedEnd bytes (a Windows program's two fields that its
// Authenticode signature changes read as zero), itself or, for "ED", its
// BLAKE2b-512; the global signature covers the signature and the trusted
// comment. Bytes behind the signature that it does not cover are a fault.
async function verify(request) {
  await sodium.ready;
  const trust = request.trust;
  const key = publicKeyOf(request.key);
  if (key.error) return { outcome: 'key', text: key.error };
  const given = keyIdText(key.keyId);
  if (!trust.walked) return { outcome: 'damaged', given, problem: trust.problem };
  const s = trust.signature;
  if (!s) return { outcome: 'missing', given };
  if (s.keyIdBytes !== sodium.to_hex(key.keyId)) return { outcome: 'other', given, signer: s.keyId };

  const reader = new FileReaderSync();
  const hashed = s.algorithm === 'ED';
  const state = hashed ? sodium.crypto_generichash_init(null, sodium.crypto_generichash_BYTES_MAX) : null;
  const whole = hashed ? null : new Uint8Array(s.signedEnd);
  const step = 4 << 20;
  for (let at = 0; at < s.signedEnd; at += step) {
    const end = Math.min(s.signedEnd, at + step);
    const chunk = new Uint8Array(reader.readAsArrayBuffer(request.file.slice(at, end)));
    if (chunk.length !== end - at) return { outcome: 'unreadable', given };
    for (const [offset, count] of s.zeroed) {
      for (let i = Math.max(offset, at); i < Math.min(offset + count, end); i++) chunk[i - at] = 0;
    }
    if (hashed) sodium.crypto_generichash_update(state, chunk);
    else whole.set(chunk, at);
  }
  const message = hashed ? sodium.crypto_generichash_final(state, sodium.crypto_generichash_BYTES_MAX) : whole;
  const signature = hexBytes(s.signature);
  const comment = hexBytes(s.trustedComment);
  const global = new Uint8Array(64 + comment.length);
  global.set(signature, 0);
  global.set(comment, 64);
  const good = (s.algorithm === 'ED' || s.algorithm === 'Ed') &&
    sodium.crypto_sign_verify_detached(signature, message, key.key) &&
    sodium.crypto_sign_verify_detached(hexBytes(s.globalSignature), global, key.key);
  if (!good) return { outcome: 'bad', given, signer: s.keyId };
  const trustedComment = new TextDecoder().decode(comment);
  if (trust.strayBytes > 0) {
    return { outcome: 'stray', given, signer: s.keyId, trustedComment, strayBytes: trust.strayBytes,
      strayOffset: trust.strayOffset };
  }
  return { outcome: 'good', given, signer: s.keyId, trustedComment };
}

// The records' facts of each member go with its entry of the listing: its
// long path, its pieces, and, for every piece of a file in pieces, which
// piece it is ({ first, k, n }).
function withFacts(listing, facts) {
  if (listing.error) return listing;
  if (facts.error) {
    listing.facts = { members: [], keepFolders: false, defaultFolder: null, folders: [], trust: { walked: false, problem: facts.error } };
    return listing;
  }
  const members = listing.members;
  for (const f of facts.members) {
    const m = members[f.index - 1];
    if (!m) continue;
    Object.assign(m, f);
    if (f.pieces >= 2) {
      for (let k = 0; k < f.pieces && f.index - 1 + k < members.length; k++) {
        members[f.index - 1 + k].pieceOf = { first: f.index, k: k + 1, n: f.pieces };
      }
    }
  }
  delete facts.members;
  listing.facts = facts;
  return listing;
}

// An answer's members go to the page in pieces of this many, each its own
// message ahead of the answer: the page takes each piece in a short task of
// its own, where the whole of a large listing would hold it up.
const kPieceMembers = 250;

function reply(message, transfer) {
  const members = message.answer && message.answer.members;
  if (members && members.length > kPieceMembers) {
    for (let at = 0; at < members.length; at += kPieceMembers) {
      postMessage({ op: 'piece', id: message.id, members: members.slice(at, at + kPieceMembers) });
    }
    message.answer.members = [];
  }
  postMessage(message, transfer || []);
}

// Each reply carries the id of the request it answers.
onmessage = async (event) => {
  const request = event.data;
  const id = request.id;
  try {
    const module = await loadEngine();
    if (request.op === 'list') {
      const listing = call(module, request, 'sfx_page_list', dropping);
      const facts = listing.error ? null : call(module, request, 'sfx_page_facts', dropping);
      reply({ op: 'list', id, answer: facts ? withFacts(listing, facts) : listing });
    } else if (request.op === 'verify') {
      reply({ op: 'verify', id, answer: await verify(request) });
    } else if (request.op === 'test') {
      const start = performance.now();
      const answer = call(module, request, 'sfx_page_test', dropping);
      reply({ op: 'test', id, answer, ms: performance.now() - start });
    } else if (request.op === 'save') {
      const sink = collector();
      const answer = call(module, request, 'sfx_page_extract', sink, [request.first, request.last]);
      reply({ op: 'save', id, answer, files: sink.files }, sink.files.map((f) => f.bytes.buffer));
    } else if (request.op === 'zip') {
      const sink = collector();
      const answer = call(module, request, 'sfx_page_extract', sink, [0, 0]);
      const zip = makeZip(sink.files, sink.folders);
      reply({ op: 'zip', id, answer, zip }, [zip.buffer]);
    }
  } catch (e) {
    postMessage({ op: request.op, id, error: 'The engine failed: ' + (e && e.message ? e.message : String(e)) });
  }
};
