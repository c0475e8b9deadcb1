// The inspector page in a real browser: Debian's Chromium, driven by
// playwright-core, the page served from 127.0.0.1 and opened as a file.
// The files it is given are made here by sfxtool; what the page shows and
// saves is compared with what sfxtool list and extract give for them.
//
// Environment: SFX_PAGE_DIR the built page (scripts/build_web.sh DIR),
// SFXTOOL the native sfxtool, CHROMIUM the browser (default: chromium on
// PATH), SFX_WEB_OUT a folder for the screenshot (optional).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import {
  mkdtempSync, mkdirSync, writeFileSync, readFileSync, readdirSync, statSync, utimesSync, rmSync, copyFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join, extname, relative } from 'node:path';
import { pathToFileURL } from 'node:url';
import { createRequire } from 'node:module';
import { chromium } from 'playwright-core';
import { unzipSync } from 'fflate';

const pageDir = process.env.SFX_PAGE_DIR;
const sfxtool = process.env.SFXTOOL;
assert.ok(pageDir && sfxtool, 'SFX_PAGE_DIR and SFXTOOL must be set');

const work = mkdtempSync(join(tmpdir(), 'sfx-page-'));
let server, origin, browser, context;
const served = [];  // the path of every request the page's server was sent
const farRequests = [];  // every request that would leave 127.0.0.1

// ---- Files for the page, made by sfxtool -----------------------------

function tool(...args) {
  return execFileSync(sfxtool, args, { encoding: 'latin1', stdio: ['ignore', 'pipe', 'pipe'] });
}

// What sfxtool list --json says of `file` (UTF-8).
function listOf(file) {
  return JSON.parse(Buffer.from(tool('list', file, '--json'), 'latin1').toString('utf8'));
}

function put(path, bytes, when) {
  mkdirSync(join(path, '..'), { recursive: true });
  writeFileSync(path, bytes);
  if (when) utimesSync(path, when, when);
}

// Records of text with numbers in them: data that packs well.
function records(size) {
  const lines = [];
  let length = 0;
  for (let i = 0; length < size; i++) {
    const line = `record ${i} value ${(i * 7919) % 10007} ${i % 3 ? 'even' : 'odd'}\r\n`;
    lines.push(line);
    length += line.length;
  }
  return Buffer.from(lines.join('')).subarray(0, size);
}

// Code page 437 bytes: a box, accented letters, a bell, and markup that
// must stay text.
const archiveNote = Buffer.from([
  0xc9, 0xcd, 0xcd, 0xbb, 0x20, ...Buffer.from('Caf'), 0x82, 0x20, 0x81, ...Buffer.from('ber'), 0x0d, 0x0a,
  0x07, ...Buffer.from('<img src=x onerror="document.title=1"><b>bold</b>'),
]);
const archiveNoteText = '╔══╗ Café über\n\\x07<img src=x onerror="document.title=1"><b>bold</b>';

const files = {};
const manyMembers = 20000;

function makeFiles() {
  const good = join(work, 'good');
  put(join(good, 'HELLO.TXT'), 'Hello, world.\r\n', new Date(1994, 2, 15, 10, 20, 30));
  put(join(good, 'DOCS', 'README.TXT'), readFileSync(new URL(import.meta.url)), new Date(1995, 6, 1, 8, 0, 0));
  put(join(good, 'DOCS', 'SUB', 'DATA.BIN'), records(3 << 20), new Date(2001, 1, 3, 4, 5, 6));
  put(join(work, 'note.txt'), archiveNote);
  put(join(work, 'member-note.txt'), 'Raw data, 3 MB.');
  files.good = join(work, 'GOOD.EXE');
  tool('create', files.good, good, '--paths', '--raw-notes', '--note-file', join(work, 'note.txt'),
    '--member-note', `DATA.BIN=${join(work, 'member-note.txt')}`);

  // Made for MS-DOS: an MZ header stating an image of 6867 bytes, and a
  // bare archive behind the image.
  const old = join(work, 'old');
  put(join(old, 'SETUP.INI'), '[setup]\r\npath=C:\\OLD\r\n', new Date(1993, 4, 6, 7, 8, 10));
  tool('create', join(work, 'old.arc'), old, '--bare');
  const image = Buffer.alloc(6867);
  image.write('MZ', 0, 'latin1');
  image.writeUInt16LE(6867 % 512, 2);
  image.writeUInt16LE(Math.ceil(6867 / 512), 4);
  files.dos = join(work, 'OLDDOS.EXE');
  writeFileSync(files.dos, Buffer.concat([image, readFileSync(join(work, 'old.arc'))]));

  // Damaged: one member's data changed (a CRC mismatch) and five bytes in
  // front of the last header (skipped by the header reader).
  const broken = join(work, 'broken');
  for (const [name, text] of [['A.TXT', 'first'], ['B.TXT', 'second member'], ['C.TXT', 'third']]) {
    put(join(broken, name), text, new Date(2000, 0, 1, 12, 0, 0));
  }
  tool('create', join(work, 'broken.arc'), broken, '--bare', '--method', '2');
  const listing = JSON.parse(tool('list', join(work, 'broken.arc'), '--json'));
  const bytes = readFileSync(join(work, 'broken.arc'));
  const b = listing.members.find((m) => m.name === 'B.TXT');
  const c = listing.members.find((m) => m.name === 'C.TXT');
  bytes[b.headerOffset + 29] ^= 0x20;
  files.broken = join(work, 'BROKEN.ARC');
  writeFileSync(files.broken, Buffer.concat([bytes.subarray(0, c.headerOffset), Buffer.from('?????'),
    bytes.subarray(c.headerOffset)]));

  // Refused: a name with a colon in it, and a stored folder that leads up
  // out of the destination; one good member beside them.
  const refused = join(work, 'refused');
  put(join(refused, 'A.TXT'), 'good', new Date(2000, 0, 1, 12, 0, 0));
  put(join(refused, 'B.TXT'), 'bad name', new Date(2000, 0, 1, 12, 0, 0));
  put(join(refused, 'UP', 'E.TXT'), 'escapes', new Date(2000, 0, 1, 12, 0, 0));
  tool('create', join(work, 'refused.arc'), refused, '--bare', '--paths', '--method', '2', '--dos');
  const escaping = readFileSync(join(work, 'refused.arc'));
  escaping.write('B:TXT\0', escaping.indexOf('B.TXT\0'), 'latin1');
  escaping.write('..\\', escaping.indexOf('UP\\'), 'latin1');
  files.refused = join(work, 'REFUSED.ARC');
  writeFileSync(files.refused, escaping);

  // A member in a folder of 79 characters, the longest there is.
  const deep = join(work, 'deep');
  put(join(deep, 'LONGNAME', ...[1, 2, 3, 4, 5, 6, 7].map((i) => `FOLDERS${i}`), 'ABCDEF', 'X.TXT'), 'deep');
  // With a note of 200 lines.
  put(join(work, 'long-note.txt'), Array.from({ length: 200 }, (_, i) => `line ${i + 1}`).join('\n'));
  files.deep = join(work, 'DEEP.EXE');
  tool('create', files.deep, deep, '--paths', '--note-file', join(work, 'long-note.txt'));

  // Cut short inside its second member's header.
  const cut = join(work, 'cut');
  put(join(cut, 'ONE.TXT'), 'first', new Date(2000, 0, 1, 12, 0, 0));
  put(join(cut, 'TWO.TXT'), 'second', new Date(2000, 0, 1, 12, 0, 0));
  tool('create', join(work, 'cut.arc'), cut, '--bare', '--method', '2');
  files.cut = join(work, 'CUT.ARC');
  writeFileSync(files.cut, readFileSync(join(work, 'cut.arc')).subarray(0, 29 + 5 + 10));

  // Many members, in 100 folders: what the page must list and mark
  // without holding up its main thread.
  const many = join(work, 'many');
  for (let i = 0; i < manyMembers; i++) {
    put(join(many, `D${String(i % 100).padStart(2, '0')}`, `F${String(i).padStart(5, '0')}.TXT`), `member ${i}\n`);
  }
  files.many = join(work, 'MANY.EXE');
  tool('create', files.many, many, '--paths', '--method', '2', '-j', '1', '--quiet');

  // One stored member of 30 MB.
  const stored = join(work, 'stored');
  const data = Buffer.alloc(30000000);
  for (let i = 0; i < data.length; i += 4) data.writeUInt32LE((i * 2654435761) >>> 0, i);
  put(join(stored, 'BIG.BIN'), data);
  files.stored = join(work, 'STORED.EXE');
  tool('create', files.stored, stored, '--method', '2', '--quiet');

  makeRecordFiles();

  files.other = join(work, 'PICTURE.PNG');
  writeFileSync(files.other, Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]));
}

// The largest member there is: a file one byte larger is stored in pieces.
const kMemberLimit = 30081023;

// The CRC-16 of a member's expanded bytes (reflected A001h, from 0).
function crc16(bytes) {
  let crc = 0;
  for (const b of bytes) {
    crc ^= b;
    for (let i = 0; i < 8; i++) crc = crc & 1 ? (crc >>> 1) ^ 0xa001 : crc >>> 1;
  }
  return crc;
}

// Where the data of each record of ours in `bytes` starts: its magic,
// behind a trailer head of its type.
function recordsIn(bytes) {
  const found = [];
  for (let at = bytes.indexOf('SFXE'); at >= 0; at = bytes.indexOf('SFXE', at + 4)) {
    if (bytes[at - 8] === 0xfe && bytes[at - 7] === 0xb5) found.push(at);
  }
  return found;
}

// Every record of ours in `bytes` spoiled: a byte of its check changed, so
// that a reader takes it as not there.
function spoilRecords(bytes) {
  const out = Buffer.from(bytes);
  for (const at of recordsIn(out)) out[at + 5] = out[at + 5] === 0x30 ? 0x31 : 0x30;
  return out;
}

// The files that the records of ours tell more of: a tree of long, mixed-case
// and UTF-8 names with blanks, six folders deep, an executable script, an
// empty folder and a file stored in two pieces; the same with a piece
// damaged and with its records spoiled; signed files and keys; a member
// whose data and CRC-16 were changed together, and a note changed behind the
// seal.
function makeRecordFiles() {
  const tree = join(work, 'tree');
  files.treeDir = tree;
  const when = (i) => new Date(Date.UTC(2021, 2, 4, 5, 6, 7 + i));
  put(join(tree, 'Read me.txt'), 'Read me first.\n', when(0));
  put(join(tree, 'Ünïcödé', 'Straße Ω.txt'), 'Grüße\n', when(1));
  put(join(tree, 'Mixed Case', 'NEWS.gz'), 'not really packed\n', when(2));
  put(join(tree, 'a', 'b', 'c', 'd', 'e', 'f', 'deep file.txt'), 'six folders deep\n', when(3));
  put(join(tree, 'bin', 'run me.sh'), '#!/bin/sh\necho hello\n', when(4));
  execFileSync('chmod', ['755', join(tree, 'bin', 'run me.sh')]);
  utimesSync(join(tree, 'bin', 'run me.sh'), when(4), when(4));
  mkdirSync(join(tree, 'empty folder'));
  const big = Buffer.alloc(kMemberLimit + 4093);
  for (let i = 0; i + 4 <= big.length; i += 4) big.writeUInt32LE((i * 2246822519) >>> 0, i);
  put(join(tree, 'big data.bin'), big, when(5));
  files.tree = join(work, 'TREE.EXE');
  tool('create', files.tree, tree, '--keep-folders', '--method', '2', '--quiet');

  // The second piece's data changed.
  const listing = JSON.parse(tool('list', files.tree, '--json'));
  const second = listing.members.find((m) => /\.002$/.test(m.name));
  const damaged = readFileSync(files.tree);
  damaged[second.headerOffset + 29 + 1000] ^= 0x55;
  files.treeDamaged = join(work, 'TREEBAD.EXE');
  writeFileSync(files.treeDamaged, damaged);
  files.treeSpoiled = join(work, 'TREEOLD.EXE');
  writeFileSync(files.treeSpoiled, spoilRecords(readFileSync(files.tree)));

  // Keys, and a signed file with its tampered and unsigned twins.
  files.key = join(work, 'signer.pub');
  tool('keygen', '-p', files.key, '-s', join(work, 'signer.key'), '-W');
  files.otherKey = join(work, 'other.pub');
  tool('keygen', '-p', files.otherKey, '-s', join(work, 'other.key'), '-W');
  files.signed = join(work, 'SIGNED.EXE');
  copyFileSync(files.good, files.signed);
  tool('sign', files.signed, '-s', join(work, 'signer.key'), '-t', 'release 1.0');
  copyFileSync(files.good, join(work, 'other-signed.exe'));
  tool('sign', join(work, 'other-signed.exe'), '-s', join(work, 'other.key'));
  const signed = readFileSync(files.signed);
  const hello = signed.indexOf('Hello, world.');
  files.tampered = join(work, 'TAMPERED.EXE');
  writeFileSync(files.tampered, Buffer.concat([signed.subarray(0, hello), Buffer.from('J'),
    signed.subarray(hello + 1)]));
  // Signed by minisign itself in its legacy form (the bytes signed, not
  // their hash) and embedded; a Windows program signed by us, then with
  // Authenticode.
  files.minisignKey = join(work, 'minisign.pub');
  execFileSync('minisign', ['-G', '-W', '-p', files.minisignKey, '-s', join(work, 'minisign.key')], { stdio: 'ignore' });
  files.minisigned = join(work, 'MINISIGN.EXE');
  copyFileSync(files.good, files.minisigned);
  execFileSync('minisign', ['-S', '-l', '-s', join(work, 'minisign.key'), '-m', files.minisigned, '-x',
    join(work, 'legacy.minisig'), '-t', 'by minisign'], { stdio: 'ignore' });
  tool('sign', files.minisigned, '--minisig', join(work, 'legacy.minisig'));
  files.authenticode = join(work, 'SETUP.EXE');
  tool('create', '--target', 'windows', join(work, 'setup-unsigned.exe'), join(work, 'old'), '--quiet');
  tool('sign', join(work, 'setup-unsigned.exe'), '-s', join(work, 'signer.key'), '-t', 'for windows');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', join(work, 'c.key'), '-out',
    join(work, 'c.crt'), '-days', '2', '-subj', '/CN=sfx page test'], { stdio: 'ignore' });
  execFileSync('osslsigncode', ['sign', '-certs', join(work, 'c.crt'), '-key', join(work, 'c.key'), '-in',
    join(work, 'setup-unsigned.exe'), '-out', files.authenticode], { stdio: 'ignore' });
  files.appended = join(work, 'APPENDED.EXE');
  writeFileSync(files.appended, Buffer.concat([signed, Buffer.from('added later')]));

  // A stored member whose data and CRC-16 were changed together: only its
  // digest tells. And a note changed, which only the seal covers.
  const forged = join(work, 'forged');
  put(join(forged, 'A.TXT'), 'the real text', new Date(2000, 0, 1, 12, 0, 0));
  put(join(forged, 'B.TXT'), 'another member', new Date(2000, 0, 1, 12, 0, 0));
  tool('create', join(work, 'forged.exe'), forged, '--method', '2', '--note-file', join(work, 'member-note.txt'));
  const a = JSON.parse(tool('list', join(work, 'forged.exe'), '--json')).members[0];
  const bytes = readFileSync(join(work, 'forged.exe'));
  const noteAt = bytes.indexOf('Raw data');
  const sealed = Buffer.from(bytes);
  sealed.write('W', noteAt, 'latin1');
  files.noteChanged = join(work, 'NOTE.EXE');
  writeFileSync(files.noteChanged, sealed);
  const fake = Buffer.from('the fake text');
  fake.copy(bytes, a.headerOffset + 29);
  bytes.writeUInt16LE(crc16(fake), a.headerOffset + 23);
  files.forged = join(work, 'FORGED.EXE');
  writeFileSync(files.forged, bytes);
}

// ---- The page, served from 127.0.0.1 --------------------------------

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

function serve() {
  return new Promise((resolve) => {
    server = createServer((request, response) => {
      served.push(request.url);
      const name = new URL(request.url, 'http://127.0.0.1').pathname.replace(/^\/$/, '/index.html').slice(1);
      if (!/^[a-z]+\.(html|js|css)$/.test(name)) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'content-type': types[extname(name)] });
      response.end(readFileSync(join(pageDir, name)));
    });
    server.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${server.address().port}`));
  });
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

before(async () => {
  makeFiles();
  origin = await serve();
  browser = await chromium.launch({
    executablePath: chromiumPath(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
      // Names outside this machine do not resolve.
      '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'],
  });
  context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1200, height: 800 } });
  // Every request the page or its worker makes passes here: one for
  // anywhere but the page's own server is recorded and refused.
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(origin + '/') || url.startsWith('file:')) return route.continue();
    farRequests.push(url);
    return route.abort();
  });
  // Every task of the page's main thread over 50 ms, as long as it took.
  await context.addInitScript(() => {
    window.sfxLongTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.sfxLongTasks.push(Math.round(entry.duration));
    }).observe({ type: 'longtask', buffered: true });
  });
  context.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(origin + '/') && !/^(file|blob|data):/.test(url)) farRequests.push(url);
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  rmSync(work, { recursive: true, force: true });
});

async function openPage(url) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.goto(url || `${origin}/`);
  return page;
}

// Waits until the page has drawn and told what long tasks it took.
function settle(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 100))));
}

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Checks the page as it is now with axe-core: no rule broken.
async function assertAccessible(page, state) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axeSource);
  const found = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] }))
    .violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
  assert.deepEqual(found, [], state);
}

async function load(page, file) {
  await page.setInputFiles('#file', file);
  await page.waitForFunction(() => !document.getElementById('report').hidden ||
    (!document.getElementById('message').hidden && !document.getElementById('message').classList.contains('info')));
}

// The member rows of the table, as the page shows them: `name` the short
// name, `long` the long name shown above it (or '').
function tableRows(page) {
  return page.$$eval('#members tbody tr:not(.member-note)', (trs) => trs.map((tr) => {
    const cells = [...tr.cells].map((td) => td.textContent);
    const long = tr.cells[0].querySelector('.long');
    const short = tr.cells[0].querySelector('.short');
    return { name: short ? short.textContent.replace(/^short name: /, '') : cells[0], long: long ? long.textContent : '',
      folder: cells[1], method: cells[2], packed: cells[3], unpacked: cells[4],
      ratio: cells[5], date: cells[6], time: cells[7], crc: cells[8], result: cells[9], status: tr.className };
  }));
}

async function runTest(page) {
  await page.click('#test');
  await page.waitForSelector('#summary:not([hidden])');
  return page.textContent('#summary');
}

async function downloadOf(page, click) {
  const [download] = await Promise.all([page.waitForEvent('download'), click()]);
  const path = join(work, 'downloads', String(Date.now()) + '-' + download.suggestedFilename());
  mkdirSync(join(work, 'downloads'), { recursive: true });
  await download.saveAs(path);
  return { name: download.suggestedFilename(), bytes: readFileSync(path) };
}

// The entries of a .zip: name, data and DOS date and time, read from its
// central directory.
function readZip(bytes) {
  const data = unzipSync(new Uint8Array(bytes));
  let end = bytes.length - 22;
  while (bytes.readUInt32LE(end) !== 0x06054b50) end--;
  const count = bytes.readUInt16LE(end + 10);
  let at = bytes.readUInt32LE(end + 16);
  const entries = {};
  for (let i = 0; i < count; i++) {
    const name = bytes.toString('utf8', at + 46, at + 46 + bytes.readUInt16LE(at + 28));
    entries[name] = { time: bytes.readUInt16LE(at + 12), date: bytes.readUInt16LE(at + 14), data: data[name] };
    at += 46 + bytes.readUInt16LE(at + 28) + bytes.readUInt16LE(at + 30) + bytes.readUInt16LE(at + 32);
  }
  return entries;
}

// What sfxtool extract --paths writes for `file`: path, bytes and the DOS
// date and time of each file's local modification time.
function extracted(file) {
  const out = mkdtempSync(join(work, 'out-'));
  try {
    tool('extract', file, '-d', out, '--paths', '--overwrite', '--quiet');
  } catch (e) {
    // 1: a member was damaged, and left out; 7: one was refused.
    if (e.status !== 1 && e.status !== 7) throw e;
  }
  const found = {};
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) { walk(path); continue; }
      const t = statSync(path).mtime;
      found[relative(out, path)] = {
        date: ((t.getFullYear() - 1980) << 9) | ((t.getMonth() + 1) << 5) | t.getDate(),
        time: (t.getHours() << 11) | (t.getMinutes() << 5) | (t.getSeconds() >> 1),
        data: readFileSync(path),
      };
    }
  };
  walk(out);
  return found;
}

function assertSameFiles(zip, expected) {
  assert.deepEqual(Object.keys(zip).sort(), Object.keys(expected).sort());
  for (const [name, e] of Object.entries(expected)) {
    assert.ok(Buffer.from(zip[name].data).equals(e.data), `${name}: bytes`);
    assert.equal(zip[name].date, e.date, `${name}: date`);
    assert.equal(zip[name].time, e.time, `${name}: time`);
  }
}

// ---- The tests -------------------------------------------------------

test('a good file: listing, notes, test, saves', async () => {
  const page = await openPage();
  await assertAccessible(page, 'before a file is opened');
  await load(page, files.good);
  await assertAccessible(page, 'a good file listed');

  const listing = JSON.parse(tool('list', files.good, '--json'));
  const rows = await tableRows(page);
  assert.deepEqual(rows.map((r) => [r.name, r.folder, r.method, r.packed, r.unpacked, r.date, r.time, r.crc]),
    listing.members.map((m) => [m.name, m.path ?? '', m.methodName ? `${m.method} ${m.methodName}` : String(m.method),
      String(m.packedSize), String(m.unpackedSize),
      m.date, m.time, m.crc]));
  assert.match(await page.textContent('#file-kind'), /made by sfxtool, named GOOD\.EXE inside/);
  assert.equal(await page.textContent('#total-members'), '3 members');

  // The note: code page 437 as its characters, the bell made visible, the
  // markup left as text.
  assert.equal(await page.$eval('#notes pre', (pre) => pre.textContent.replace(/\r/g, '')), archiveNoteText);
  assert.equal(await page.$$eval('#notes .control', (marks) => marks.length), 1);
  assert.equal(await page.$$eval('#notes img, #notes b', (found) => found.length), 0);
  assert.notEqual(await page.title(), '1');
  assert.equal(await page.textContent('#members tr.member-note'), 'Raw data, 3 MB.');

  assert.equal(await runTest(page), 'Tested 3 members: 3 OK.');
  assert.deepEqual((await tableRows(page)).map((r) => [r.status, r.result]),
    [['good', 'OK'], ['good', 'OK'], ['good', 'OK']]);
  assert.equal(await page.textContent('#announce'), `Tested 3 members: 3 OK. ${await page.textContent('#busy')}`);
  assert.deepEqual(await page.$$eval('#members tbody button', (bs) => bs.map((b) => b.getAttribute('aria-label'))),
    ['Save HELLO.TXT', 'Save DOCS\\README.TXT', 'Save DOCS\\SUB\\DATA.BIN']);
  await assertAccessible(page, 'a good file tested');

  const zip = await downloadOf(page, () => page.click('#zip'));
  assert.equal(zip.name, 'GOOD.zip');
  assertSameFiles(readZip(zip.bytes), extracted(files.good));

  const hello = await downloadOf(page, () => page.click('#members tbody tr:nth-child(1) button'));
  assert.equal(hello.name, 'HELLO.TXT');
  assert.equal(hello.bytes.toString(), 'Hello, world.\r\n');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a damaged file: the damage is shown, and a damaged member is saved only when asked twice', async () => {
  const page = await openPage();
  await load(page, files.broken);
  assert.deepEqual(await page.$$eval('#warnings li', (lis) => lis.map((li) => li.textContent)),
    ['damaged header: 5 bytes skipped before member 3 (C.TXT)']);
  assert.equal(await runTest(page),
    'Tested 3 members: 2 OK, 1 CRC mismatch. The archive is damaged: members may be missing.');
  assert.deepEqual((await tableRows(page)).map((r) => [r.name, r.status, r.result]),
    [['A.TXT', 'good', 'OK'], ['B.TXT', 'damaged', 'CRC mismatch'], ['C.TXT', 'good', 'OK']]);
  assert.deepEqual(await page.$$eval('#problems li', (lis) => lis.map((li) => li.textContent)),
    ['damaged header: 5 bytes skipped before C.TXT']);

  // The first click on the damaged member saves nothing and says why.
  let downloads = 0;
  page.on('download', () => downloads++);
  const save = page.locator('#members tbody tr:nth-child(2) button');
  await save.click();
  await page.waitForFunction(() => document.querySelector('#members tbody tr:nth-child(2) button')
    .textContent === 'Save anyway');
  assert.equal(await save.getAttribute('aria-label'), 'Save anyway B.TXT, damaged');
  assert.equal(downloads, 0);
  await assertAccessible(page, 'a damaged file tested, its damaged member offered');
  const damaged = await downloadOf(page, () => save.click());
  assert.equal(damaged.name, 'B (damaged).TXT');
  assert.equal(damaged.bytes.length, 'second member'.length);

  const zip = await downloadOf(page, () => page.click('#zip'));
  assertSameFiles(readZip(zip.bytes), extracted(files.broken));
  assert.deepEqual(Object.keys(readZip(zip.bytes)).sort(), ['A.TXT', 'C.TXT']);
  assert.equal(await page.textContent('#busy'), 'Left out of the .zip: B.TXT (CRC mismatch).');
  assert.equal(await page.getAttribute('#busy', 'class'), 'busy warn');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('members that are refused are named as left out, and the summary is not green', async () => {
  const page = await openPage();
  await load(page, files.refused);
  assert.deepEqual((await tableRows(page)).map((r) => [r.name, r.folder]),
    [['A.TXT', ''], ['B:TXT', ''], ['E.TXT', '..\\refused']]);
  assert.equal(await runTest(page), 'Tested 3 members: 2 OK, 1 not checked.');
  assert.equal(await page.getAttribute('#summary', 'class'), 'summary warn');

  const zip = await downloadOf(page, () => page.click('#zip'));
  assertSameFiles(readZip(zip.bytes), extracted(files.refused));
  assert.deepEqual(Object.keys(readZip(zip.bytes)), ['A.TXT']);
  assert.equal(await page.textContent('#busy'),
    'Left out of the .zip: B:TXT (name refused), ..\\E.TXT (folder refused).');
  assert.equal(await page.getAttribute('#busy', 'class'), 'busy warn');
  assert.equal(await page.getAttribute('#summary', 'class'), 'summary warn');
  await assertAccessible(page, 'members left out of the .zip');

  // Save on a refused member says why nothing is saved.
  await page.click('#members tbody tr:nth-child(2) button');
  await page.waitForFunction(() => /not saved/.test(document.getElementById('busy').textContent));
  assert.equal(await page.textContent('#busy'), 'B:TXT is not saved: name refused.');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('an MS-DOS-made file and a file of another kind', async () => {
  const page = await openPage();
  await load(page, files.dos);
  assert.equal(await page.textContent('#file-kind'),
    'A self-extracting file made for MS-DOS: an image of 6867 bytes, the archive at byte 6867.');
  assert.deepEqual((await tableRows(page)).map((r) => [r.name, r.date, r.time]),
    [['SETUP.INI', '1993-05-06', '07:08:10']]);
  assert.equal(await runTest(page), 'Tested 1 member: 1 OK.');

  await load(page, files.other);
  assert.equal(await page.isHidden('#report'), true);
  await assertAccessible(page, 'a file of another kind');
  assert.equal(await page.textContent('#message'),
    'PICTURE.PNG is not a file this page can open. It opens self-extracting files made by sfxtool, ' +
    'self-extracting files made for MS-DOS, and bare archives. Check that this is the file you meant; ' +
    'if it should be one of these, it may be cut short or damaged: try fetching it again.');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the file opened last is the one shown, whole and alone; one opened during a test waits for it', async () => {
  const page = await openPage();
  const good = JSON.parse(tool('list', files.good, '--json')).members.map((m) => m.name);

  // The large listing comes after the small one has been asked for: it is
  // dropped, and everything the page shows and does is the small file's.
  await page.setInputFiles('#file', files.many);
  await page.waitForTimeout(30);
  await load(page, files.good);
  assert.equal(await page.textContent('#file-name'), 'GOOD.EXE');
  assert.deepEqual((await tableRows(page)).map((r) => r.name), good);
  assert.equal(await runTest(page), 'Tested 3 members: 3 OK.');
  assert.deepEqual((await tableRows(page)).map((r) => r.status), ['good', 'good', 'good']);
  const zip = await downloadOf(page, () => page.click('#zip'));
  assertSameFiles(readZip(zip.bytes), extracted(files.good));

  // A file that is not an archive, opened second, is said to be one.
  await page.setInputFiles('#file', files.many);
  await page.waitForTimeout(30);
  await load(page, files.other);
  assert.equal(await page.isHidden('#report'), true);
  assert.match(await page.textContent('#message'), /^PICTURE\.PNG is not/);

  // A file dropped while a test runs waits for it, and says so.
  await load(page, files.many);
  const dos = { name: 'OLDDOS.EXE', bytes: [...readFileSync(files.dos)] };
  assert.equal(await page.evaluate((dropped) => {
    document.getElementById('test').click();
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(dropped.bytes)], dropped.name));
    document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    return document.getElementById('message').textContent;
  }, dos), 'OLDDOS.EXE opens when testing is done.');
  await page.waitForFunction(() => document.getElementById('file-name').textContent === 'OLDDOS.EXE' &&
    !document.getElementById('report').hidden);
  assert.deepEqual((await tableRows(page)).map((r) => [r.name, r.status]), [['SETUP.INI', '']]);
  assert.equal(await page.isHidden('#summary'), true);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('listing and marking many members, the page takes no task over 100 ms', async () => {
  const page = await openPage();
  // The tasks of the page's own loading are not counted.
  await settle(page);
  await page.evaluate(() => { window.sfxLongTasks.length = 0; });
  await load(page, files.many);
  await page.waitForFunction(() => !document.getElementById('members').hasAttribute('aria-busy'));
  assert.equal((await tableRows(page)).length, 100);
  assert.equal(await page.textContent('#pager-text'), `Members 1–100 of ${manyMembers}`);
  assert.equal(await page.textContent('#total-members'), `${manyMembers} members`);
  assert.equal(await page.textContent('#announce'), `MANY.EXE: ${manyMembers} members. Not signed.`);

  assert.equal(await runTest(page), `Tested ${manyMembers} members: ${manyMembers} OK.`);
  await page.click('#next');
  await page.waitForFunction(() => !document.getElementById('members').hasAttribute('aria-busy'));
  const shown = await tableRows(page);
  assert.equal(shown.length, 100);
  assert.ok(shown.every((r) => r.status === 'good' && r.result === 'OK'));
  assert.equal(await page.textContent('#pager-text'), `Members 101–200 of ${manyMembers}`);
  await settle(page);
  const tasks = await page.evaluate(() => window.sfxLongTasks);
  assert.ok(Math.max(0, ...tasks) < 100, `tasks of ${tasks.join(', ')} ms`);
  await assertAccessible(page, 'a page of many members');
  assert.deepEqual(page.errors, []);
  await page.close();
});

async function waitUntil(condition) {
  for (let i = 0; i < 200 && !condition(); i++) await new Promise((resolve) => setTimeout(resolve, 50));
  assert.ok(condition(), 'waited 10 s in vain');
}

// The element with the focus: its id or text, and whether its focus is
// drawn.
function focused(page) {
  return page.evaluate(() => {
    const e = document.activeElement;
    const style = getComputedStyle(e);
    return { id: e.id || e.textContent, visible: e.matches(':focus-visible') && style.outlineStyle !== 'none' &&
      parseFloat(style.outlineWidth) > 0 };
  });
}

test('by keyboard alone: open, Test and Save, the focus seen and kept throughout', async () => {
  const page = await openPage();
  // The browser is told to hand file choosers to the test as soon as one
  // is waited for; a key pressed before that takes effect opens none.
  const choosers = [];
  page.on('filechooser', (chooser) => choosers.push(chooser));
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
  await page.keyboard.press('Tab');
  assert.deepEqual(await focused(page), { id: 'drop', visible: true });
  for (const key of ['Enter', 'Space']) {
    await page.keyboard.press(key);
    await waitUntil(() => choosers.length > 0);
    const chooser = choosers.pop();
    await chooser.setFiles(key === 'Enter' ? files.dos : files.good);
    await page.waitForFunction((name) => document.getElementById('file-name').textContent === name &&
      !document.getElementById('report').hidden, key === 'Enter' ? 'OLDDOS.EXE' : 'GOOD.EXE');
    assert.deepEqual(await focused(page), { id: 'drop', visible: true });
  }

  // The signature's key field and its button come first, then Test.
  for (const id of ['public-key', 'verify', 'test']) {
    await page.keyboard.press('Tab');
    assert.deepEqual(await focused(page), { id, visible: true });
  }
  await page.keyboard.press('Enter');
  await page.waitForSelector('#summary:not([hidden])');
  assert.equal(await page.textContent('#summary'), 'Tested 3 members: 3 OK.');
  assert.deepEqual(await focused(page), { id: 'test', visible: true });

  await page.keyboard.press('Tab');
  assert.deepEqual(await focused(page), { id: 'zip', visible: true });
  const zip = await downloadOf(page, () => page.keyboard.press('Enter'));
  assert.equal(zip.name, 'GOOD.zip');
  await page.waitForFunction(() => document.getElementById('test').getAttribute('aria-disabled') === null);
  assert.deepEqual(await focused(page), { id: 'zip', visible: true });

  await page.keyboard.press('Tab');
  const save = await focused(page);
  assert.equal(save.visible, true);
  assert.match(save.id, /^Save/);
  const hello = await downloadOf(page, () => page.keyboard.press('Space'));
  assert.equal(hello.name, 'HELLO.TXT');
  await page.waitForFunction(() => document.getElementById('test').getAttribute('aria-disabled') === null);
  assert.equal((await focused(page)).id, save.id);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('on a phone and with the longest folder, the page is never wider than the window', async () => {
  const page = await openPage();
  const widths = () => page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
  for (const [width, height] of [[390, 844], [1200, 800]]) {
    await page.setViewportSize({ width, height });
    for (const file of [files.deep, files.good, files.refused, files.tree]) {
      await load(page, file);
      await runTest(page);
      const [document, window] = await widths();
      assert.ok(document <= window, `${file} at ${width} px: ${document} px wide`);
    }
  }
  await page.setViewportSize({ width: 390, height: 844 });
  await assertAccessible(page, 'on a phone');
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The resident memory of the renderers of the browser this test started
// (the page and its worker), in MiB.
function rendererMemory() {
  const parents = new Map();
  const rss = new Map();
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      parents.set(pid, status.match(/^PPid:\s+(\d+)/m)[1]);
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) {
        rss.set(pid, Number(status.match(/^VmRSS:\s+(\d+)/m)[1]));
      }
    } catch {
      // A process that ended meanwhile.
    }
  }
  // The browser this test started is a child of this process.
  const ours = (pid) => {
    for (let p = pid; p && p !== '0' && p !== '1'; p = parents.get(p)) if (p === String(process.pid)) return true;
    return false;
  };
  let total = 0;
  for (const [pid, kib] of rss) if (ours(pid)) total += kib;
  return total / 1024;
}

test('repeated Tests keep the renderer\'s memory flat', async () => {
  const page = await openPage();
  for (const [file, summary] of [[files.stored, 'Tested 1 member: 1 OK.'],
    [files.many, `Tested ${manyMembers} members: ${manyMembers} OK.`]]) {
    await load(page, file);
    const sizes = [];
    for (let i = 0; i < 6; i++) {
      await page.evaluate(() => { document.getElementById('summary').hidden = true; });
      assert.equal(await runTest(page), summary);
      sizes.push(rendererMemory());
    }
    assert.ok(sizes[0] > 20, `renderers found: ${sizes[0]} MiB`);
    // From the second Test on: the first reads the file and fills the windows.
    const grown = Math.max(...sizes.slice(1)) / sizes[1];
    assert.ok(grown <= 1.1, `${file}: ${sizes.map((m) => Math.round(m)).join(', ')} MiB`);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the page opened as a file works the same', async () => {
  const copy = join(work, 'page copy');
  mkdirSync(copy);
  for (const name of readdirSync(pageDir)) copyFileSync(join(pageDir, name), join(copy, name));
  const page = await openPage(pathToFileURL(join(copy, 'index.html')).href);
  await load(page, files.good);
  assert.equal((await tableRows(page)).length, 3);
  assert.equal(await runTest(page), 'Tested 3 members: 3 OK.');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a file cut short: the missing end marker told once, and that members may be missing', async () => {
  const page = await openPage();
  await load(page, files.cut);
  const warnings = await page.$$eval('#warnings li', (lis) => lis.map((li) => li.textContent));
  assert.ok(warnings.includes('the archive ends without its end marker'), warnings.join('; '));
  assert.equal(await runTest(page), 'Tested 1 member: 1 OK. The archive is damaged: members may be missing.');
  assert.equal(await page.getAttribute('#summary', 'class'), 'summary bad');
  const problems = await page.$$eval('#problems li', (lis) => lis.map((li) => li.textContent));
  assert.deepEqual(problems.filter((p) => warnings.includes(p)), []);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a long note is folded until opened; in dark colours the page is as readable', async () => {
  const page = await openPage();
  await load(page, files.deep);
  const height = () => page.$eval('#notes pre', (pre) => pre.getBoundingClientRect().height);
  const folded = await height();
  assert.ok(folded < 300, `folded: ${folded} px`);
  assert.equal(await page.textContent('#notes button'), 'Show all 200 lines');
  await page.click('#notes button');
  assert.ok(await height() > 3 * folded);
  assert.equal(await page.getAttribute('#notes button', 'aria-expanded'), 'true');
  await assertAccessible(page, 'a long note opened');
  await page.emulateMedia({ colorScheme: 'dark' });
  assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor), 'rgb(20, 25, 31)');
  await runTest(page);
  await assertAccessible(page, 'in dark colours');
  await load(page, files.broken);
  await runTest(page);
  await assertAccessible(page, 'a damaged file in dark colours');
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The files below `dir`, and its folders that hold none: relative path
// ('/' between folders) to bytes, executable bits and modification time in
// seconds; a folder to null.
function treeOf(dir) {
  const found = {};
  const walk = (at) => {
    const entries = readdirSync(at, { withFileTypes: true });
    if (entries.length === 0 && at !== dir) found[relative(dir, at).split('\\').join('/')] = null;
    for (const entry of entries) {
      const path = join(at, entry.name);
      if (entry.isDirectory()) { walk(path); continue; }
      const s = statSync(path);
      found[relative(dir, path)] = { data: readFileSync(path), exec: s.mode & 0o111, mtime: Math.floor(s.mtimeMs / 1000) };
    }
  };
  walk(dir);
  return found;
}

function assertSameTree(actual, expected) {
  assert.deepEqual(Object.keys(actual).sort(), Object.keys(expected).sort());
  for (const [name, e] of Object.entries(expected)) {
    if (e === null) {
      assert.equal(actual[name], null, `${name}: a folder`);
      continue;
    }
    assert.ok(actual[name].data.equals(e.data), `${name}: bytes`);
    assert.equal(actual[name].exec, e.exec, `${name}: executable bits`);
    assert.equal(actual[name].mtime, e.mtime, `${name}: modification time`);
  }
}

// `bytes` (a .zip) unpacked by unzip into a new folder.
function unzipped(bytes) {
  const out = mkdtempSync(join(work, 'unzipped-'));
  writeFileSync(join(out, '..', `${relative(work, out)}.zip`), bytes);
  // In a UTF-8 locale whatever the test's own: in another, unzip writes
  // every character outside ASCII as an escape such as #U00dc.
  execFileSync('unzip', ['-q', join(out, '..', `${relative(work, out)}.zip`), '-d', out],
    { env: { ...process.env, TZ: 'UTC', LC_ALL: 'C.UTF-8' } });
  return out;
}

test('long names: the table, Save and the .zip use the paths of the sender\'s disk; a file in pieces is one file', async () => {
  const page = await openPage();
  await load(page, files.tree);
  await assertAccessible(page, 'a file with long names');
  const listing = listOf(files.tree);
  const rows = await tableRows(page);
  assert.deepEqual(rows.map((r) => r.name), listing.members.map((m) => m.name));
  // Every file of the tree by its own path, the short name beside it; the
  // large file's pieces each say which piece of it they are.
  const expected = treeOf(files.treeDir);
  const paths = Object.keys(expected).filter((p) => expected[p] !== null && p !== 'big data.bin');
  assert.deepEqual(rows.map((r) => r.long).filter((l) => !l.startsWith('big data.bin')).sort(), paths.sort());
  assert.deepEqual(rows.map((r) => r.long).filter((l) => l.startsWith('big data.bin')),
    ['big data.bin (piece 1 of 2)', 'big data.bin (piece 2 of 2)']);
  assert.equal(rows.find((r) => r.long === 'bin/run me.sh').name, 'RUNME~1.SH');
  assert.equal(await page.textContent('#defaults'),
    'As its sender made it, the file expands keeping its stored folders, with 1 empty folder, unless told otherwise.');

  assert.equal(await runTest(page), `Tested ${rows.length} members: ${rows.length} OK.`);
  assert.equal(await page.getAttribute('#summary', 'class'), 'summary good');

  // Save: the long name; on either piece, the whole file.
  const script = rows.findIndex((r) => r.long === 'bin/run me.sh') + 1;
  const saved = await downloadOf(page, () => page.click(`#members tbody tr:not(.member-note):nth-child(${script}) button`));
  assert.equal(saved.name, 'run me.sh');
  assert.equal(saved.bytes.toString(), '#!/bin/sh\necho hello\n');
  assert.equal(await page.textContent('#busy'), 'Saved bin/run me.sh.');
  const piece = rows.findIndex((r) => r.long === 'big data.bin (piece 2 of 2)') + 1;
  const whole = await downloadOf(page, () => page.click(`#members tbody tr:not(.member-note):nth-child(${piece}) button`));
  assert.equal(whole.name, 'big data.bin');
  assert.ok(whole.bytes.equals(expected['big data.bin'].data));

  // The .zip unpacked is the tree: names, folders (the empty one too),
  // bytes, executable bits, times to the second.
  const zip = await downloadOf(page, () => page.click('#zip'));
  assertSameTree(treeOf(unzipped(zip.bytes)), expected);
  assert.equal(await page.textContent('#busy'), 'Every member is in the .zip.');
  await assertAccessible(page, 'a file with long names, saved');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a damaged piece: its file is in no .zip and not saved, and the page says which piece', async () => {
  const page = await openPage();
  await load(page, files.treeDamaged);
  const rows = await tableRows(page);
  // The piece's data changed: its CRC and the seal say so.
  assert.equal(await runTest(page),
    `Tested ${rows.length} members: ${rows.length - 1} OK, 1 CRC mismatch. The archive is not as it was made.`);
  const zip = await downloadOf(page, () => page.click('#zip'));
  const expected = treeOf(files.treeDir);
  delete expected['big data.bin'];
  assertSameTree(treeOf(unzipped(zip.bytes)), expected);
  assert.equal(await page.textContent('#busy'), 'Left out of the .zip: big data.bin (piece 2 of 2: CRC mismatch).');

  let downloads = 0;
  page.on('download', () => downloads++);
  const first = rows.findIndex((r) => r.long === 'big data.bin (piece 1 of 2)') + 1;
  await page.click(`#members tbody tr:not(.member-note):nth-child(${first}) button`);
  await page.waitForFunction(() => /damaged/.test(document.getElementById('busy').textContent));
  assert.equal(await page.textContent('#busy'),
    'big data.bin is damaged (piece 2 of 2: CRC mismatch): its Save button saves it anyway.');
  assert.equal(downloads, 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('records spoiled: the page shows and saves the short names, as the programs do', async () => {
  const page = await openPage();
  await load(page, files.treeSpoiled);
  const listing = listOf(files.treeSpoiled);
  const rows = await tableRows(page);
  assert.deepEqual(rows.map((r) => [r.name, r.long]), listing.members.map((m) => [m.name, '']));
  assert.match(await page.textContent('#signed-state'), /^Not signed/);
  assert.equal(await page.isHidden('#defaults'), true);
  assert.equal(await runTest(page), `Tested ${rows.length} members: ${rows.length} OK.`);
  const zip = await downloadOf(page, () => page.click('#zip'));
  assertSameFiles(readZip(zip.bytes), extracted(files.treeSpoiled));
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The key ID of the key in `file`, as sfxtool verify names it.
function keyIdOf(signedFile, keyFile) {
  return tool('verify', signedFile, '-p', keyFile).match(/key ID ([0-9A-F]{16})/)[1];
}

async function checkWith(page, keyText) {
  await page.fill('#public-key', keyText);
  await page.click('#verify');
  // The verdict of a check before goes as this one starts; this one's comes
  // when the page is no longer busy.
  await page.waitForFunction(() => document.getElementById('verify').getAttribute('aria-disabled') === null &&
    (!document.getElementById('verdict-good').hidden || !document.getElementById('verdict-bad').hidden));
  const good = await page.isVisible('#verdict-good');
  return { good, text: await page.textContent(good ? '#verdict-good' : '#verdict-bad') };
}

test('signatures: the key ID shown; a key given checks it, and good, bad, other key and none are told apart', async () => {
  const signer = keyIdOf(files.signed, files.key);
  const keyText = readFileSync(files.key, 'utf8');
  const otherText = readFileSync(files.otherKey, 'utf8');
  const other = keyIdOf(join(work, 'other-signed.exe'), files.otherKey);
  const page = await openPage();
  await load(page, files.signed);
  assert.equal(await page.textContent('#signed-state'), `Signed by key ID ${signer}. Not checked yet: give the ` +
    'signer\'s public key to check that the file is as it was signed.');
  assert.equal(await page.textContent('#announce'), `SIGNED.EXE: 3 members. Signed by key ID ${signer}, not checked yet.`);
  assert.equal(await page.getAttribute('#verdict-good', 'role'), 'status');
  assert.equal(await page.getAttribute('#verdict-bad', 'role'), 'alert');

  const good = `✔ Good signature by key ID ${signer}: the file is as its signer made it. Trusted comment: release 1.0`;
  assert.deepEqual(await checkWith(page, keyText), { good: true, text: good });
  assert.equal(await page.textContent('#signed-state'), `Signed by key ID ${signer}.`);
  await assertAccessible(page, 'a good signature');
  assert.equal(await runTest(page), 'Tested 3 members: 3 OK.');
  await page.screenshot({ path: join(process.env.SFX_WEB_OUT || work, 'page.png'), fullPage: true });
  // The key line alone does as well.
  assert.deepEqual(await checkWith(page, keyText.split('\n')[1]), { good: true, text: good });
  assert.deepEqual(await checkWith(page, otherText), { good: false,
    text: `✖ Signed by another key: key ID ${signer}, not ${other}, the key given. That key does not vouch for this file.` });
  await assertAccessible(page, 'another key\'s signature');
  assert.deepEqual(await checkWith(page, 'RWQ not a key'), { good: false,
    text: '✖ That is not an Ed25519 public key of minisign\'s format.' });

  // A key file dropped on the field is read and checked.
  await page.fill('#public-key', '');
  await page.evaluate((text) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([text], 'signer.pub'));
    document.getElementById('public-key').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
  }, keyText);
  await page.waitForFunction(() => !document.getElementById('verdict-good').hidden);
  assert.equal(await page.textContent('#verdict-good'), good);

  // One byte changed; bytes added behind the signature; no signature.
  for (const [file, text] of [
    [files.tampered, `✖ BAD signature by key ID ${signer}: the file is not as it was signed. Do not run it.`],
    [files.appended, `✖ The signature by key ID ${signer} is good, but 11 bytes from byte ` +
      `${readFileSync(files.signed).length} on came after it, and it does not cover them. Do not run the file as it is.`],
    [files.good, `✖ Not signed: the file carries no signature, so key ID ${signer} cannot vouch for it.`]]) {
    await load(page, file);
    assert.equal(await page.isHidden('#verdict-bad'), true);
    assert.deepEqual(await checkWith(page, keyText), { good: false, text }, file);
    // sfxtool verify says no to each.
    assert.throws(() => tool('verify', file, '-p', files.key), (e) => e.status === 1);
  }
  assert.equal(await page.textContent('#signed-state'), 'Not signed: nothing in this file shows who made it.');
  await assertAccessible(page, 'a file without a signature, checked');

  // One byte changed anywhere in the signed file: never good, in the page
  // as in sfxtool verify.
  const bytes = readFileSync(files.signed);
  const list = listOf(files.signed);
  const data = list.members[1];
  const records = recordsIn(bytes);
  const signatureAt = records[records.length - 1];
  for (const [what, at] of [['image', 200], ['header', list.members[0].headerOffset + 20],
    ['name', list.members[1].headerOffset + 3], ['data', data.headerOffset + 29 + 100],
    ['note', bytes.indexOf('bold')], ['record', records[0] + 12], ['signature', signatureAt + 30]]) {
    const changed = Buffer.from(bytes);
    changed[at] = changed[at] === 0x30 ? 0x31 : 0x30;
    const path = join(work, `TAMPER-${what}.EXE`);
    writeFileSync(path, changed);
    assert.throws(() => tool('verify', path, '-p', files.key), (e) => e.status === 1, what);
    await load(page, path);
    const verdict = await checkWith(page, keyText);
    assert.equal(verdict.good, false, `${what}: ${verdict.text}`);
  }

  // Signed by minisign (behind the trailer's end, the bytes themselves
  // signed), and a Windows program signed again with Authenticode: both
  // good, as sfxtool verify finds them.
  const minisigner = keyIdOf(files.minisigned, files.minisignKey);
  for (const [file, key, id, comment] of [[files.minisigned, files.minisignKey, minisigner, 'by minisign'],
    [files.authenticode, files.key, signer, 'for windows']]) {
    await load(page, file);
    assert.match(await page.textContent('#signed-state'), new RegExp(`^Signed by key ID ${id}\\.`));
    assert.deepEqual(await checkWith(page, readFileSync(key, 'utf8')), { good: true,
      text: `✔ Good signature by key ID ${id}: the file is as its signer made it. Trusted comment: ${comment}` });
  }
  assert.match(await page.textContent('#signed-state'),
    / It also carries an Authenticode signature, which this page does not check\.$/);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('Test checks the digests: a member with a forged CRC-16 is damaged, a changed note breaks the seal', async () => {
  const page = await openPage();
  await load(page, files.forged);
  // Counted among the damaged members as sfxtool test counts it.
  assert.equal(await runTest(page), 'Tested 2 members: 1 OK, 1 CRC mismatch. The archive is not as it was made.');
  assert.equal(await page.getAttribute('#summary', 'class'), 'summary bad');
  assert.deepEqual((await tableRows(page)).map((r) => [r.name, r.status, r.result]),
    [['A.TXT', 'damaged', 'digest mismatch'], ['B.TXT', 'good', 'OK']]);
  const sealText = 'archive digest mismatch: the member headers, names, data, notes and records in front of the ' +
    'seal are not as they were made';
  assert.deepEqual(await page.$$eval('#problems li', (lis) => lis.map((li) => li.textContent)), [sealText]);
  const zip = await downloadOf(page, () => page.click('#zip'));
  assert.deepEqual(Object.keys(readZip(zip.bytes)), ['B.TXT']);
  assert.equal(await page.textContent('#busy'), 'Left out of the .zip: A.TXT (digest mismatch).');

  await load(page, files.noteChanged);
  assert.equal(await runTest(page), 'Tested 2 members: 2 OK. The archive is not as it was made.');
  assert.equal(await page.getAttribute('#summary', 'class'), 'summary bad');
  assert.deepEqual(await page.$$eval('#problems li', (lis) => lis.map((li) => li.textContent)), [sealText]);
  await assertAccessible(page, 'a broken seal');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('no request left 127.0.0.1, and none was made but for the page\'s four files', () => {
  assert.deepEqual(farRequests, []);
  assert.deepEqual([...new Set(served)].sort(), ['/', '/app.js', '/engine.js', '/style.css']);
});
