#include "platform/page_bridge.h"

#include <string>

#include "platform/cp437.h"

// Backed by page_bridge.js.
extern "C" {
int sfx_page_read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count);
void sfx_page_output_begin(const char* path);
int sfx_page_output_write(const std::uint8_t* bytes, std::uint32_t count);
void sfx_page_output_end(int keep, unsigned date, unsigned time);
void sfx_page_progress(std::uint32_t done, std::uint32_t total);
}

namespace sfx {

bool PageFileSource::read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count) {
  return sfx_page_read(offset, buffer, count) != 0;
}

void PageOutputSink::begin(const char* path) {
  std::string text;
  for (const char* p = path; *p != '\0'; ++p) {
    const auto byte = static_cast<std::uint8_t>(*p);
    if (byte >= 0x80) {
      std::uint8_t utf8[3];
      text.append(reinterpret_cast<const char*>(utf8), encodeCp437AsUtf8(byte, utf8));
    } else {
      text += byte == '\\' ? '/' : static_cast<char>(byte);
    }
  }
  sfx_page_output_begin(text.c_str());
}

bool PageOutputSink::write(const std::uint8_t* bytes, std::uint32_t count) {
  return sfx_page_output_write(bytes, count) != 0;
}

void PageOutputSink::end(bool keep, std::uint16_t date, std::uint16_t time) {
  sfx_page_output_end(keep ? 1 : 0, date, time);
}

void tellPageProgress(std::uint32_t done, std::uint32_t total) { sfx_page_progress(done, total); }

}  // namespace sfx
