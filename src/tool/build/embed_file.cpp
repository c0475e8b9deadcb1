// Writes a C++ source file that holds the bytes of one input file as an array,
// so that the companion tool carries the self-extractor's images inside itself.
// Without an input, the array is empty. Any failed read or write fails the
// build rather than embed a cut image.
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: embed_file OUTPUT.cpp NAME [INPUT]\n");
    return 2;
  }
  const char* output = argv[1];
  const char* name = argv[2];
  std::vector<unsigned char> bytes;
  if (argc == 4) {
    std::FILE* in = std::fopen(argv[3], "rb");
    if (!in) {
      std::perror(argv[3]);
      return 1;
    }
    unsigned char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    const bool readFailed = std::ferror(in) != 0;
    std::fclose(in);
    if (readFailed) {
      std::fprintf(stderr, "embed_file: cannot read %s\n", argv[3]);
      return 1;
    }
  }

  std::FILE* out = std::fopen(output, "wb");
  if (!out) {
    std::perror(output);
    return 1;
  }
  std::fprintf(out, "// Generated at build time: a self-extractor's image.\n#include \"tool/embedded_stub.h\"\n");
  std::fprintf(out, "namespace sfx::tool {\n");
  std::fprintf(out, "alignas(16) const unsigned char %s[] = {\n", name);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::fprintf(out, "%u,%s", bytes[i], (i % 24 == 23) ? "\n" : "");
  }
  std::fprintf(out, "0};\nconst std::size_t %sSize = %zu;\n}  // namespace sfx::tool\n", name, bytes.size());
  const bool writeFailed = std::ferror(out) != 0;
  if (std::fclose(out) != 0 || writeFailed) {
    std::fprintf(stderr, "embed_file: cannot write %s\n", output);
    std::remove(output);
    return 1;
  }
  return 0;
}
