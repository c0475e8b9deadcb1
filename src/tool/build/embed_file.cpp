// Writes a C++ source file that holds the bytes of one input file as an array,
// so that the companion tool carries the self-extractor's image inside itself.
// Any failed read or write fails the build rather than embed a cut image.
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
  const bool readFailed = std::ferror(in) != 0;
  std::fclose(in);
  if (readFailed) {
    std::fprintf(stderr, "embed_file: cannot read %s\n", argv[1]);
    return 1;
  }

  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::perror(argv[2]);
    return 1;
  }
  std::fprintf(out, "// Generated at build time: the self-extractor's image.\n#include \"tool/embedded_stub.h\"\n");
  std::fprintf(out, "namespace sfx::tool {\n");
  std::fprintf(out, "alignas(16) const unsigned char kEmbeddedStub[] = {\n");
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::fprintf(out, "%u,%s", bytes[i], (i % 24 == 23) ? "\n" : "");
  }
  std::fprintf(out, "0};\nconst std::size_t kEmbeddedStubSize = %zu;\n}  // namespace sfx::tool\n", bytes.size());
  const bool writeFailed = std::ferror(out) != 0;
  if (std::fclose(out) != 0 || writeFailed) {
    std::fprintf(stderr, "embed_file: cannot write %s\n", argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
