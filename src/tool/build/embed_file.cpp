// Writes a C++ source file that holds the bytes of one input file as an array,
// so that the companion tool carries the self-extractor's image inside itself.
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: embed_file INPUT OUTPUT.cpp\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (!in) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(in);

  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::perror(argv[2]);
    return 1;
  }
  std::fprintf(out, "// Generated at build time: the self-extractor's image.\n#include <cstddef>\n");
  std::fprintf(out, "namespace sfx::tool {\nextern const unsigned char kEmbeddedStub[];\nextern const std::size_t kEmbeddedStubSize;\n");
  std::fprintf(out, "alignas(16) const unsigned char kEmbeddedStub[] = {\n");
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::fprintf(out, "%u,%s", bytes[i], (i % 24 == 23) ? "\n" : "");
  }
  std::fprintf(out, "0};\nconst std::size_t kEmbeddedStubSize = %zu;\n}  // namespace sfx::tool\n", bytes.size());
  return std::fclose(out) == 0 ? 0 : 1;
}
