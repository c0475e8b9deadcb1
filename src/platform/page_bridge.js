// The page's side of page_bridge.h, for the emscripten linker. Each function
// passes its call on to Module.sfxPage, which the page's worker sets up
// before each call into the module:
//   read(offset, view) fills the Uint8Array `view` with the file's bytes
//     from `offset`, returning true, or false when they cannot be read;
//   begin(path), write(bytes) (a copy, true when taken), modified(seconds)
//     and mode(bits) (where the archive's records give them), end(keep,
//     date, time) receive each file the run writes; folder(path) each
//     directory it makes;
//   progress(done, total) tells how far the run has read the file.
mergeInto(LibraryManager.library, {
  sfx_page_read: function (offset, buffer, count) {
    return Module['sfxPage']['read'](offset >>> 0, HEAPU8.subarray(buffer, buffer + count)) ? 1 : 0;
  },
  sfx_page_output_begin: function (path) {
    Module['sfxPage']['begin'](UTF8ToString(path));
  },
  sfx_page_output_write: function (bytes, count) {
    return Module['sfxPage']['write'](HEAPU8.slice(bytes, bytes + count)) ? 1 : 0;
  },
  sfx_page_output_end: function (keep, date, time) {
    Module['sfxPage']['end'](keep !== 0, date, time);
  },
  sfx_page_output_modified: function (seconds) {
    Module['sfxPage']['modified'](seconds);
  },
  sfx_page_output_mode: function (bits) {
    Module['sfxPage']['mode'](bits >>> 0);
  },
  sfx_page_output_folder: function (path) {
    Module['sfxPage']['folder'](UTF8ToString(path));
  },
  sfx_page_progress: function (done, total) {
    Module['sfxPage']['progress'](done >>> 0, total >>> 0);
  },
});
