// The page's worker: the engine (the self-extractor's own code in
// WebAssembly) runs here, so the page stays responsive while a large member
// is tested. The page's File reaches the engine piece by piece, through
// windows of a few megabytes (see below), never copied whole into memory
// but for a file small enough to fit them. Files the run writes come back
// through the same bridge; .zip files are made with fflate, which is
// bundled with this script.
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
    end(keep, date, time) { sink.end(keep, date, time); },
    progress(done, total) {
      const now = Date.now();
      if (done === total || now - last >= 50) {
        last = now;
        reportProgress(done, total);
      }
    },
  };
}

// Collects the files of a run: path, bytes, whether the run kept it, and
// its packed DOS date and time.
function collector() {
  const files = [];
  let parts = [];
  return {
    files,
    begin(path) {
      parts = [];
      files.push({ path, bytes: null, kept: false, date: 0, time: 0 });
    },
    write(bytes) { parts.push(bytes); },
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

const dropping = { begin() {}, write() {}, end() {} };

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

// The .zip of the files the run kept; those it did not keep (damaged) are
// left out, as are the members it wrote no file for, and the page names
// them from the run's answer.
function makeZip(files) {
  const entries = Object.create(null);
  for (const f of files) {
    if (!f.kept) continue;
    // A later file of the same path replaces the earlier, as on a disk.
    entries[zipName(f.path)] = [f.bytes, { level: 6, mtime: dosDate(f.date, f.time) }];
  }
  return fflate.zipSync(entries);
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
      reply({ op: 'list', id, answer: call(module, request, 'sfx_page_list', dropping) });
    } else if (request.op === 'test') {
      const start = performance.now();
      const answer = call(module, request, 'sfx_page_test', dropping);
      reply({ op: 'test', id, answer, ms: performance.now() - start });
    } else if (request.op === 'save') {
      const sink = collector();
      const answer = call(module, request, 'sfx_page_extract', sink, [request.member]);
      reply({ op: 'save', id, answer, files: sink.files }, sink.files.map((f) => f.bytes.buffer));
    } else if (request.op === 'zip') {
      const sink = collector();
      const answer = call(module, request, 'sfx_page_extract', sink, [0]);
      const zip = makeZip(sink.files);
      reply({ op: 'zip', id, answer, zip }, [zip.buffer]);
    }
  } catch (e) {
    postMessage({ op: request.op, id, error: 'The engine failed: ' + (e && e.message ? e.message : String(e)) });
  }
};
