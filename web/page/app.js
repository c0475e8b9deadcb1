// The page: takes a file, asks the worker what it holds, shows that, and
// runs Test and the saves through the worker. Every text that comes from
// the file (names, folders, notes) is put into the page as text nodes,
// never parsed as markup.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);

  // The worker comes from engine.js as source text: a worker made from a
  // blob starts both from a web server and from a page opened as a file.
  const worker = new Worker(URL.createObjectURL(new Blob([SFX_WORKER_SOURCE], { type: 'text/javascript' })));

  let file = null;       // the File being shown
  let fileNumber = 0;    // counts the files opened: the worker keeps what it read of the last
  let listing = null;    // the worker's listing of it
  let members = [];      // the members of the listing shown
  let rows = [];         // per member once shown: its row, notes' rows, status, Save button, damaged bytes
  let marks = [];        // per member: what the last Test or .zip said of it ({ status, result })
  let busy = false;      // a test or a save is under way
  let verb = '';         // what the work under way is called
  let waiting = null;    // the File opened during that work, opened after it

  // ---- Text from the file ----------------------------------------------

  // Appends `text` to `element`, each control character (other than a tab,
  // and the line ends of a multi-line text) as a visible \xNN mark.
  function appendText(element, text, multiline) {
    let plain = '';
    const flush = () => {
      if (plain) element.appendChild(document.createTextNode(plain));
      plain = '';
    };
    for (let i = 0; i < text.length; i++) {
      const c = text[i];
      const code = c.charCodeAt(0);
      if (multiline && c === '\r' && text[i + 1] === '\n') continue;
      if ((multiline && c === '\n') || c === '\t' || (code >= 0x20 && code !== 0x7f)) {
        plain += c;
        continue;
      }
      flush();
      const mark = document.createElement('span');
      mark.className = 'control';
      mark.textContent = '\\x' + code.toString(16).toUpperCase().padStart(2, '0');
      element.appendChild(mark);
    }
    flush();
    return element;
  }

  function textElement(tag, text, className, multiline) {
    const element = document.createElement(tag);
    if (className) element.className = className;
    return appendText(element, text, multiline);
  }

  // A note of more lines than this shows its first lines and a button that
  // opens the rest.
  const kFoldedLines = 12;

  // `missing`: the bytes the note's head states that the listing does not hold.
  function noteBlock(text, missing) {
    const pre = textElement('pre', text, '', true);
    if (missing > 0) pre.appendChild(textElement('span', ` [… ${missing} more bytes]`, 'more'));
    const lines = text.split('\n').length;
    if (lines <= kFoldedLines + 2) return pre;
    const block = document.createElement('div');
    const fold = document.createElement('button');
    fold.type = 'button';
    fold.className = 'quiet fold';
    const show = (open) => {
      pre.className = open ? '' : 'folded';
      fold.textContent = open ? 'Show less' : `Show all ${lines} lines`;
      fold.setAttribute('aria-expanded', String(open));
    };
    fold.addEventListener('click', () => show(pre.className === 'folded'));
    show(false);
    block.append(pre, fold);
    return block;
  }

  // ---- Messages to the worker -------------------------------------------

  // Every request carries an id, and its reply (and the progress told on
  // the way) the same id: each reply reaches the request it answers, however
  // many are under way.
  let nextId = 1;
  let workId = 0;  // the request whose progress is shown
  const pending = new Map();  // id -> resolve
  const pieces = new Map();   // id -> the members come ahead of its answer
  worker.onmessage = (event) => {
    const reply = event.data;
    if (reply.op === 'progress') {
      if (reply.id === workId) showProgress(reply.done, reply.total);
      return;
    }
    if (reply.op === 'piece') {
      if (!pieces.has(reply.id)) pieces.set(reply.id, []);
      pieces.get(reply.id).push(reply.members);
      return;
    }
    if (pieces.has(reply.id)) {
      reply.answer.members = [].concat(...pieces.get(reply.id));
      pieces.delete(reply.id);
    }
    const done = pending.get(reply.id);
    pending.delete(reply.id);
    if (done) done(reply);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    const waiting = [...pending.values()];
    pending.clear();
    for (const done of waiting) done({ op: 'failed', error: event.message || 'the engine stopped' });
  };

  // Asks the worker about the file shown (message.file), by its number.
  function ask(message) {
    const id = nextId++;
    return new Promise((resolve) => {
      pending.set(id, resolve);
      worker.postMessage(Object.assign({ id, fileNumber }, message));
    });
  }

  // ---- Showing a file ---------------------------------------------------

  function showMessage(text, info) {
    const box = $('message');
    box.textContent = '';
    appendText(box, text, false);
    box.className = info ? 'message info' : 'message';
    box.hidden = false;
  }

  function kindText(l) {
    switch (l.kind) {
      case 'self-extractor':
        return `A self-extracting file made by sfxtool, named ${l.selfName} inside; the archive starts at byte ${l.archiveOffset}.`;
      case 'dos-executable':
        return `A self-extracting file made for MS-DOS: an image of ${l.imageLength} bytes, the archive at byte ${l.archiveOffset}.`;
      default:
        return 'A bare archive, with no program in front of it.';
    }
  }

  // What the sender's records ask of the program that expands the file:
  // the stored folders kept, a default folder, empty folders made.
  function defaultsText(facts) {
    if (!facts) return '';
    const parts = [];
    if (facts.keepFolders) parts.push('keeping its stored folders');
    if (facts.defaultFolder) parts.push(`into the folder ${facts.defaultFolder}`);
    // The folders made before any member, less those that hold another.
    const empty = facts.folders.filter((f) => !facts.folders.some((g) => g.startsWith(f + '/')));
    if (empty.length > 0) parts.push(`with ${empty.length === 1 ? '1 empty folder' : `${empty.length} empty folders`}`);
    if (parts.length === 0) return '';
    return `As its sender made it, the file expands ${parts.join(', ')}, unless told otherwise.`;
  }

  function cell(tr, text, className) {
    const td = textElement('td', text, className || '', false);
    tr.appendChild(td);
    return td;
  }

  function showListing(name, l) {
    // The rows of the file shown before go at once (the report is hidden
    // while a file is read, so this lays nothing out).
    $('members').tBodies[0].textContent = '';
    $('message').hidden = true;
    $('report').hidden = false;
    $('file-name').textContent = name;
    $('file-kind').textContent = kindText(l);
    const defaults = defaultsText(l.facts);
    $('defaults').textContent = '';
    appendText($('defaults'), defaults, false);
    $('defaults').hidden = defaults === '';

    const warnings = $('warnings');
    warnings.textContent = '';
    for (const w of l.warnings) warnings.appendChild(textElement('li', w));
    warnings.hidden = l.warnings.length === 0;

    const notes = $('note-texts');
    notes.textContent = '';
    for (const [i, note] of l.notes.entries()) notes.appendChild(noteBlock(note, l.notesMissing[i]));
    $('notes-heading').textContent = l.notes.length > 1 ? 'Notes' : 'Note';
    $('notes').hidden = l.notes.length === 0;

    showTrust(l.facts);

    $('summary').hidden = true;
    $('problems').hidden = true;
    $('progress').hidden = true;
    $('busy').textContent = '';

    // A member's record is made when its row is first shown: the members
    // never shown cost nothing, however many a file holds.
    members = l.members;
    rows = new Array(members.length);
    marks = [];
    pageStart = 0;
    showPage();
    const n = l.totals.members;
    $('total-members').textContent = n === 1 ? '1 member' : `${n} members`;
    $('total-packed').textContent = String(l.totals.packedSize);
    $('total-unpacked').textContent = String(l.totals.unpackedSize);
    $('total-ratio').textContent = l.totals.ratio;
    setBusy(false);
  }

  // ---- The signature -----------------------------------------------------

  // What the file says of its signature, before any key is given, or once
  // one was (`checked`: the verdict below tells the rest).
  function showTrust(facts, checked) {
    const trust = facts ? facts.trust : { walked: false, problem: 'its records cannot be read' };
    const state = $('signed-state');
    state.textContent = '';
    let text;
    if (!trust.walked) {
      text = `No signature can be found: the archive is damaged (${trust.problem}).`;
    } else if (trust.signature && checked) {
      text = `Signed by key ID ${trust.signature.keyId}.`;
    } else if (trust.signature) {
      text = `Signed by key ID ${trust.signature.keyId}. Not checked yet: give the signer's public key to check ` +
        'that the file is as it was signed.';
    } else {
      text = 'Not signed: nothing in this file shows who made it.';
    }
    if (trust.authenticode) text += ' It also carries an Authenticode signature, which this page does not check.';
    appendText(state, text, false);
    state.className = trust.walked && trust.signature ? 'signed-state' : 'signed-state unsigned';
    $('verdict-good').hidden = true;
    $('verdict-bad').hidden = true;
  }

  function showVerdict(good, text) {
    const shown = $(good ? 'verdict-good' : 'verdict-bad');
    $(good ? 'verdict-bad' : 'verdict-good').hidden = true;
    shown.textContent = '';
    appendText(shown, text, false);
    shown.hidden = false;
  }

  // The outcome of a check, in words that say what it means for the file.
  function verdictOf(v) {
    switch (v.outcome) {
      case 'good':
        return [true, `✔ Good signature by key ID ${v.signer}: the file is as its signer made it. ` +
          `Trusted comment: ${v.trustedComment}`];
      case 'bad':
        return [false, `✖ BAD signature by key ID ${v.signer}: the file is not as it was signed. Do not run it.`];
      case 'other':
        return [false, `✖ Signed by another key: key ID ${v.signer}, not ${v.given}, the key given. ` +
          'That key does not vouch for this file.'];
      case 'missing':
        return [false, `✖ Not signed: the file carries no signature, so key ID ${v.given} cannot vouch for it.`];
      case 'stray':
        return [false, `✖ The signature by key ID ${v.signer} is good, but ${v.strayBytes} bytes from byte ` +
          `${v.strayOffset} on came after it, and it does not cover them. Do not run the file as it is.`];
      case 'damaged':
        return [false, `✖ No signature can be found: the archive is damaged (${v.problem}).`];
      case 'key':
        return [false, `✖ ${v.text}`];
      default:
        return [false, '✖ The file could not be read to check its signature.'];
    }
  }

  async function checkSignature() {
    if (busy || !listing) return;
    $('verdict-good').hidden = true;
    $('verdict-bad').hidden = true;
    const key = $('public-key').value;
    if (key.trim() === '') {
      showVerdict(false, '✖ Give the signer\'s public key first: paste it above, or drop its .pub file there.');
      return;
    }
    const reply = await work('Checking the signature', { op: 'verify', file, key, trust: listing.facts.trust });
    if (openWaiting()) return;
    if (reply.error) {
      showMessage(reply.error);
      return;
    }
    const [good, text] = verdictOf(reply.answer);
    showTrust(listing.facts, true);
    showVerdict(good, text);
    showBusy('');
  }

  // ---- The table, a page of members at a time ------------------------------

  // The table shows this many members at a time, its rows built a piece at
  // a time between which the page takes input and draws: however many
  // members a file holds, no single task of the page's takes long. Each
  // frame lays out and paints the whole table again, whatever changed in
  // it, and then the new rows: small pieces keep each frame short.
  const kPageRows = 100;
  const kPieceRows = 20;
  let pageStart = 0;  // the index in `rows` of the first member shown
  let shownPage = 0;  // counts the pages shown: a piece of one no longer shown is not built

  // The record of member `i` (from 0), made when first asked for.
  function rowAt(i) {
    if (!rows[i]) {
      const mark = marks[i];
      rows[i] = { member: members[i], status: mark ? mark.status : '', result: mark ? mark.result : '',
        damagedBytes: null, tr: null, save: null, notes: [] };
    }
    return rows[i];
  }

  // A member's name cell: the path on the sender's disk where the records
  // give one the page would use, the short name below it; for a piece of a
  // file stored in pieces, which piece of which file it is.
  function nameCell(tr, m) {
    const first = m.pieceOf ? members[m.pieceOf.first - 1] : m;
    const long = longName(first);
    if (!long && !m.pieceOf) return cell(tr, m.name, 'name');
    const td = document.createElement('td');
    td.className = 'name long-name';
    const shown = long || first.name;
    const main = m.pieceOf ? `${shown} (piece ${m.pieceOf.k} of ${m.pieceOf.n})` : shown;
    td.appendChild(textElement('span', main, 'long'));
    td.appendChild(textElement('span', 'short name: ' + m.name, 'short'));
    tr.appendChild(td);
    return td;
  }

  function buildRow(row, body) {
    const m = row.member;
    const tr = document.createElement('tr');
    nameCell(tr, m);
    const folder = cell(tr, m.path === null ? '' : m.path, 'folder');
    if (m.pathRefused) folder.appendChild(textElement('span', 'refused', 'refused'));
    cell(tr, m.methodLabel);
    cell(tr, String(m.packedSize), 'num');
    cell(tr, String(m.unpackedSize), 'num');
    cell(tr, m.ratio, 'num');
    cell(tr, m.date);
    cell(tr, m.time);
    cell(tr, m.crc, 'crc');
    cell(tr, '', 'result');
    const save = document.createElement('button');
    save.type = 'button';
    save.className = 'quiet save';
    save.textContent = 'Save';
    save.setAttribute('aria-label', 'Save ' + memberLabel(m.index));
    save.addEventListener('click', () => saveMember(row));
    const td = document.createElement('td');
    td.appendChild(save);
    tr.appendChild(td);
    body.appendChild(tr);
    row.tr = tr;
    row.save = save;
    row.notes = [];
    for (const [i, note] of m.notes.entries()) {
      const noteRow = document.createElement('tr');
      noteRow.className = 'member-note';
      const noteCell = document.createElement('td');
      noteCell.colSpan = 11;
      noteCell.appendChild(noteBlock(note, m.notesMissing[i]));
      noteRow.appendChild(noteCell);
      body.appendChild(noteRow);
      row.notes.push(noteRow);
    }
    if (row.status) paintRow(row);
    if (row.damagedBytes) markDamagedSave(row);
  }

  // Waits for the next frame to be drawn: each piece is laid out on its
  // own, where pieces built in tasks of their own may meet in one frame.
  const nextTask = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

  // Shows the members from `pageStart` on, the first piece at once. The
  // rows shown before give way to the new ones a piece at a time: a page of
  // rows taken down at once takes about as long as one piece built.
  async function showPage() {
    const serial = ++shownPage;
    const table = $('members');
    const body = table.tBodies[0];
    rows.forEach((row) => { row.tr = row.save = null; });
    const stale = [...body.rows];
    let gone = 0;  // how many of `stale` are taken down
    const end = Math.min(rows.length, pageStart + kPageRows);
    showPager(end);
    table.setAttribute('aria-busy', 'true');
    for (let at = pageStart; at < end; at += kPieceRows) {
      if (at > pageStart) await nextTask();
      if (serial !== shownPage) return;
      const piece = document.createDocumentFragment();
      for (let i = at; i < Math.min(end, at + kPieceRows); i++) buildRow(rowAt(i), piece);
      const added = piece.childNodes.length;
      body.insertBefore(piece, gone < stale.length ? stale[gone] : null);
      for (const last = Math.min(stale.length, gone + added); gone < last; gone++) stale[gone].remove();
    }
    for (; gone < stale.length; gone++) stale[gone].remove();
    table.removeAttribute('aria-busy');
  }

  function showPager(end) {
    const pager = $('pager');
    pager.hidden = rows.length <= kPageRows;
    $('pager-text').textContent = `Members ${pageStart + 1}–${end} of ${rows.length}`;
    setEnabled($('previous'), !busy && pageStart > 0);
    setEnabled($('next'), !busy && end < rows.length);
  }

  function turnPage(by) {
    if (busy) return;
    const start = pageStart + by * kPageRows;
    if (start < 0 || start >= rows.length) return;
    pageStart = start;
    showPage();
  }

  function paintRow(row) {
    row.tr.className = row.status;
    for (const noteRow of row.notes) noteRow.className = 'member-note ' + row.status;
    const td = row.tr.querySelector('td.result');
    td.textContent = '';
    appendText(td, row.result, false);
  }

  function markRow(row, status, result) {
    row.status = status;
    row.result = result;
    if (row.tr) paintRow(row);
  }

  // Paints the rows shown with the results of `answer`, a piece at a time.
  async function markRows(answer) {
    const serial = shownPage;
    for (const m of answer.members) {
      marks[m.index - 1] = m;
      const row = rows[m.index - 1];
      if (row) {
        row.status = m.status;
        row.result = m.result;
      }
    }
    const end = Math.min(rows.length, pageStart + kPageRows);
    for (let at = pageStart; at < end; at += kPieceRows) {
      if (at > pageStart) await nextTask();
      if (serial !== shownPage) return;
      for (let i = at; i < Math.min(end, at + kPieceRows); i++) if (rows[i] && rows[i].tr && rows[i].status) paintRow(rows[i]);
    }
  }

  function showRunResult(answer) {
    markRows(answer);
    // Green only when every member read is whole and written, or would be.
    const allGood = answer.members.every((m) => m.status === 'good' || m.status === 'unread');
    const summary = $('summary');
    // Bytes skipped between headers or a missing end marker: what the
    // headers hid may be members.
    const damage = answer.problems.length > 0 ? ' The archive is damaged: members may be missing.'
      : answer.archiveDigest ? ' The archive is not as it was made.'
        : answer.damaged ? ' The archive is damaged.' : '';
    summary.textContent = answer.summary + damage;
    summary.className = 'summary ' + (answer.damaged || answer.readError ? 'bad' : allGood ? 'good' : 'warn');
    summary.hidden = false;
    // A problem the listing has already shown is not shown again.
    const problems = $('problems');
    problems.textContent = '';
    const fresh = answer.problems.filter((p) => !listing.warnings.includes(p));
    if (answer.archiveDigest) fresh.unshift(answer.archiveDigest);
    for (const p of fresh) problems.appendChild(textElement('li', p));
    problems.hidden = fresh.length === 0;
  }

  function setBusy(on, text) {
    busy = on;
    // The rows' Save buttons are left as they are: a click on one while the
    // page is busy does nothing, and a thousand buttons changed would hold
    // the page up.
    for (const id of ['test', 'zip', 'verify']) setEnabled($(id), !on);
    if (!on && rows.length > 0) showPager(Math.min(rows.length, pageStart + kPageRows));
    showBusy(text || '');
    if (!on) $('progress').hidden = true;
  }

  // A button that cannot be used now keeps its place in the Tab order and
  // the focus, if it has it: a disabled one would lose it to the page.
  function setEnabled(button, on) {
    if (on) button.removeAttribute('aria-disabled');
    else button.setAttribute('aria-disabled', 'true');
  }

  // Tells a screen reader `text`, once.
  function announce(text) {
    $('announce').textContent = text;
  }

  // The line beside the buttons: what is under way or what came of it,
  // marked when something was not done.
  function showBusy(text, notDone) {
    const line = $('busy');
    line.textContent = text;
    line.className = notDone ? 'busy warn' : 'busy';
  }

  // A member as it is named in the table: the path on the sender's disk
  // where the records give one, otherwise its stored folder, if any, and
  // its name.
  function memberLabel(index) {
    const m = listing.members[index - 1];
    if (!m) return `member ${index}`;
    return longName(m) || (m.path || '') + m.name;
  }

  // The path on the sender's disk that the records give member `m`, where
  // it says more than its stored folder and name do; otherwise ''.
  function longName(m) {
    if (!m.recordPath) return '';
    return m.recordPath === ((m.path || '') + m.name).replace(/\\/g, '/') ? '' : m.recordPath;
  }

  // What a Save of member `index` expands: the member, or every piece of
  // the file it is a piece of.
  function saveRange(index) {
    const m = listing.members[index - 1];
    if (!m || !m.pieceOf) return [index, index];
    return [m.pieceOf.first, m.pieceOf.first + m.pieceOf.n - 1];
  }

  // Why a file in pieces (one of answer.joined) was not written.
  function joinedProblem(answer, joined) {
    const n = joined.last - joined.first + 1;
    if (joined.brokenPiece === 0) return 'its pieces do not add up to its size';
    const piece = answer.members[joined.first + joined.brokenPiece - 2];
    return `piece ${joined.brokenPiece} of ${n}: ${piece ? piece.result : 'missing'}`;
  }

  // The members of `answer` that were not written, each with why, at most
  // a few of them named; a file in pieces is named once, by its own name.
  function leftOutText(answer) {
    const inPieces = new Set();
    const left = [];
    for (const j of answer.joined || []) {
      for (let i = j.first; i <= j.last; i++) inPieces.add(i);
      if (!j.kept) left.push(`${memberLabel(j.first)} (${joinedProblem(answer, j)})`);
    }
    for (const m of answer.members) {
      if (m.status !== 'good' && m.status !== 'unread' && !inPieces.has(m.index)) {
        left.push(`${memberLabel(m.index)} (${m.result})`);
      }
    }
    const named = left.slice(0, 10);
    if (left.length > named.length) named.push(`${left.length - named.length} more`);
    return named.join(', ');
  }

  function showProgress(done, total) {
    const bar = $('progress');
    bar.hidden = false;
    bar.max = total || 1;
    bar.value = done;
    const percent = total ? Math.floor((done * 100) / total) : 100;
    $('busy').textContent = `${verb} ${percent}%`;
  }

  // Asks the worker for `message` as the work called `what`, the page busy
  // until the reply; a file opened meanwhile waits for it.
  async function work(what, message) {
    verb = what;
    setBusy(true, what + '…');
    announce(what + '…');
    showProgress(0, 1);
    const request = ask(message);
    workId = nextId - 1;
    const reply = await request;
    workId = 0;
    setBusy(false);
    return reply;
  }

  // The file opened while the page was busy, opened now. True when there
  // was one: the work's result is then not shown.
  function openWaiting() {
    const f = waiting;
    waiting = null;
    if (f) openFile(f);
    return f !== null;
  }

  // ---- Actions ----------------------------------------------------------

  // The file opened last is the one shown: the listing of one opened before
  // it is dropped when it comes. During a test or a save the file waits
  // until that work is done.
  async function openFile(f) {
    if (!f) return;
    if (busy) {
      waiting = f;
      showMessage(`${f.name} opens when ${verb[0].toLowerCase() + verb.slice(1)} is done.`, true);
      return;
    }
    file = f;
    fileNumber++;
    listing = null;
    $('report').hidden = true;
    shownPage++;  // the rows of the file shown before are built no further
    showMessage(`Reading ${f.name}…`, true);
    const reply = await ask({ op: 'list', file: f });
    if (file !== f) return;
    if (reply.error || reply.answer.error) {
      showMessage(reply.error || openError(f.name, reply.answer.error));
      return;
    }
    listing = reply.answer;
    showListing(f.name, listing);
    const n = listing.totals.members;
    const trust = listing.facts.trust;
    const signed = !trust.walked ? '' : trust.signature ? ` Signed by key ID ${trust.signature.keyId}, not checked yet.`
      : ' Not signed.';
    announce(`${f.name}: ${n === 1 ? '1 member' : `${n} members`}.${signed}`);
  }

  async function runTest() {
    if (busy || !listing) return;
    const reply = await work('Testing', { op: 'test', file });
    if (openWaiting()) return;
    if (reply.error || reply.answer.error) {
      showMessage(reply.error || reply.answer.error);
      return;
    }
    showRunResult(reply.answer);
    showBusy(`Done in ${(reply.ms / 1000).toFixed(2)} s.`);
    announce(`${$('summary').textContent} Done in ${(reply.ms / 1000).toFixed(2)} s.`);
    $('busy').dataset.ms = String(reply.ms);
  }

  function download(bytes, name) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // A damaged member's file is saved under a name that says so.
  function damagedName(name) {
    const dot = name.lastIndexOf('.');
    return dot > 0 ? `${name.slice(0, dot)} (damaged)${name.slice(dot)}` : `${name} (damaged)`;
  }

  // What the engine says of a file it cannot read, in words for a visitor.
  function openError(name, text) {
    if (!text.startsWith(name + ' is not a self-extracting file') && !text.startsWith(name + ' is empty')) return text;
    return `${name} is not a file this page can open. It opens self-extracting files made by sfxtool, ` +
      'self-extracting files made for MS-DOS, and bare archives. Check that this is the file you meant; ' +
      'if it should be one of these, it may be cut short or damaged: try fetching it again.';
  }

  function baseName(path) {
    return path.slice(path.lastIndexOf('/') + 1);
  }

  async function saveMember(row) {
    if (busy) return;
    // A damaged member is saved only on a second, explicit click.
    if (row.damagedBytes) {
      download(row.damagedBytes, damagedName(baseName(row.damagedPath)));
      return;
    }
    const [first, last] = saveRange(row.member.index);
    const reply = await work('Expanding ' + baseName(memberLabel(first)), { op: 'save', file, first, last });
    if (reply.error || reply.answer.error) {
      showMessage(reply.error || reply.answer.error);
      openWaiting();
      return;
    }
    const joined = (reply.answer.joined || [])[0];
    const result = reply.answer.members[row.member.index - 1];
    const saved = reply.files[reply.files.length - 1];
    if (saved && saved.kept) download(saved.bytes, baseName(saved.path));
    if (openWaiting()) return;
    // Each piece of a file in pieces is marked with what became of it.
    for (let i = first; i <= last; i++) {
      const own = reply.answer.members[i - 1];
      if (own && rows[i - 1]) markRow(rows[i - 1], own.status, own.result);
      else if (own) marks[i - 1] = own;
    }
    const label = memberLabel(first);
    const why = joined && !joined.kept ? joinedProblem(reply.answer, joined) : result ? result.result : 'not read';
    if (!saved) showBusy(`${label} is not saved: ${why}.`, true);
    else if (!saved.kept) showBusy(`${label} is damaged (${why}): its Save button saves it anyway.`, true);
    else showBusy(`Saved ${label}.`);
    announce($('busy').textContent);
    if (saved && !saved.kept) {
      row.damagedBytes = saved.bytes;
      row.damagedPath = saved.path;
      if (row.save) markDamagedSave(row);
    }
  }

  function markDamagedSave(row) {
    row.save.setAttribute('aria-label', `Save anyway ${memberLabel(row.member.index)}, damaged`);
    row.save.textContent = 'Save anyway';
    row.save.className = 'danger save';
  }

  async function saveZip() {
    if (busy || !listing) return;
    const name = file.name.replace(/\.[^.]*$/, '') + '.zip';
    const reply = await work('Packing', { op: 'zip', file });
    if (reply.error || reply.answer.error) {
      showMessage(reply.error || reply.answer.error);
      openWaiting();
      return;
    }
    download(reply.zip, name);
    if (openWaiting()) return;
    showRunResult(reply.answer);
    const left = leftOutText(reply.answer);
    if (left) showBusy(`Left out of the .zip: ${left}.`, true);
    else showBusy('Every member is in the .zip.');
    announce(`${$('summary').textContent} ${$('busy').textContent}`);
  }

  // ---- Wiring -----------------------------------------------------------

  $('file').addEventListener('change', (event) => {
    openFile(event.target.files[0]);
    event.target.value = '';
  });
  $('test').addEventListener('click', runTest);
  $('previous').addEventListener('click', () => turnPage(-1));
  $('next').addEventListener('click', () => turnPage(1));
  $('zip').addEventListener('click', saveZip);
  $('verify').addEventListener('click', checkSignature);

  // A key file dropped on the key's field is read into it and checked.
  const keyField = $('public-key');
  keyField.addEventListener('dragover', (event) => {
    event.preventDefault();
    event.stopPropagation();
    keyField.classList.add('over');
  });
  keyField.addEventListener('dragleave', () => keyField.classList.remove('over'));
  keyField.addEventListener('drop', async (event) => {
    event.preventDefault();
    event.stopPropagation();
    keyField.classList.remove('over');
    const dropped = event.dataTransfer.files[0];
    // A key file is a few lines: a large file is no key. Text dragged here
    // is taken as it is.
    if (dropped) keyField.value = dropped.size > 4096 ? '' : await dropped.text();
    else keyField.value = event.dataTransfer.getData('text/plain');
    checkSignature();
  });

  const drop = $('drop');
  drop.addEventListener('click', () => $('file').click());
  drop.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    $('file').click();
  });
  drop.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    if (event.dataTransfer.files.length > 0) openFile(event.dataTransfer.files[0]);
  });
  // A file dropped beside the drop area is not opened by the browser itself.
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => event.preventDefault());
})();
