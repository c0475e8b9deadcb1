/*
 * Passes file reads, output and progress on to C functions that the script backs, turning flags,
 * times and paths into forms it can take; no state is kept here, and output calls name no file, so
 * the script must remember which one is open.
 */
#include "platform/page_bridge.h"

#include <string>


// Backed by page_bridge.js.
extern "C" {
int sfx_page_read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count);
void sfx_page_output_begin(const char* path);
int sfx_page_output_write(const std::uint8_t* bytes, std::uint32_t count);
void sfx_page_output_end(int keep, unsigned date, unsigned time);
void sfx_page_output_modified(double seconds);
void sfx_page_output_mode(unsigned bits);
void sfx_page_output_folder(const char* path);
void sfx_page_progress(std::uint32_t done, std::uint32_t total);
}

namespace sfx {

bool PageFileSource::read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count) {
  return sfx_page_read(offset, buffer, count) != 0;
}

void PageOutputSink::beginFile(const char* path, NameEncoding encoding) {
  // The converted path is a temporary freed when this statement ends, so the script must copy its
  // text during the call.
  sfx_page_output_begin(utf8SlashPath(path, encoding).c_str());
}

bool PageOutputSink::write(const std::uint8_t* bytes, std::uint32_t count) {
  return sfx_page_output_write(bytes, count) != 0;
}

void PageOutputSink::end(bool keep, std::uint16_t date, std::uint16_t time) {
  sfx_page_output_end(keep ? 1 : 0, date, time);
}

// A double holds whole seconds exactly up to 2^53 and reaches JavaScript as an ordinary number,
// which a 64-bit integer would not.
void PageOutputSink::modified(std::int64_t seconds) { sfx_page_output_modified(static_cast<double>(seconds)); }

void PageOutputSink::mode(std::uint16_t bits) { sfx_page_output_mode(bits); }

void PageOutputSink::folder(const char* path, NameEncoding encoding) {
  sfx_page_output_folder(utf8SlashPath(path, encoding).c_str());
}

void tellPageProgress(std::uint32_t done, std::uint32_t total) { sfx_page_progress(done, total); }

}  // namespace sfx
