// The functions the page's worker calls in the engine built for a browser.
// Each takes the name of the page's file (UTF-8, shown in messages) and its
// size; the bytes themselves are read through the page's bridge as the run
// needs them. Each returns its JSON answer (see page_inspector.h) as a
// NUL-terminated text that the caller gives back with sfx_page_free.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/page_bridge.h"
#include "tool/page/page_inspector.h"

namespace {

char* answer(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

class PageProgress final : public sfx::tool::ProgressSink {
 public:
  void progress(std::uint32_t done, std::uint32_t total) override { sfx::tellPageProgress(done, total); }
};

}  // namespace

extern "C" {

// What the file is and holds.
char* sfx_page_list(const char* name, std::uint32_t size) {
  sfx::PageFileSource source(size);
  return answer(sfx::tool::pageListing({name, source}));
}

// What the records of ours and the signature say.
char* sfx_page_facts(const char* name, std::uint32_t size) {
  sfx::PageFileSource source(size);
  return answer(sfx::tool::pageFacts({name, source}));
}

// Every member decoded and checked, nothing written.
char* sfx_page_test(const char* name, std::uint32_t size) {
  sfx::PageFileSource source(size);
  PageProgress progress;
  return answer(sfx::tool::pageTest({name, source}, &progress));
}

// The files of members `first` to `last` (first 0: of every member),
// handed to the page.
char* sfx_page_extract(const char* name, std::uint32_t size, std::uint32_t first, std::uint32_t last) {
  sfx::PageFileSource source(size);
  sfx::PageOutputSink sink;
  PageProgress progress;
  return answer(sfx::tool::pageExtract({name, source}, sink, first, last, &progress));
}

void sfx_page_free(char* text) { std::free(text); }

}  // extern "C"
