// Text composed on Linux, by ICU: its normaliser works on UTF-8 directly.
#include "platform/host_text.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/utypes.h>

#include "platform/host_files.h"

namespace sfx {

// Brings UTF-8 text to NFC, so "e" plus a combining acute becomes one character, and turns an ICU
// failure into a HostError.
std::string composedText(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  std::string out;
  // A failed lookup skips the normalising and reaches the throw below through the same status.
  if (U_SUCCESS(status)) {
    // The size only reserves room; the sink still grows `out` if needed.
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
    nfc->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
                       status);
  }
  if (U_FAILURE(status)) throw HostError(std::string("cannot compose the text: ") + u_errorName(status));
  return out;
}

}  // namespace sfx
