// zlib beside our decoders: deflating a file, and inflating a member into
// the driver's output buffer in 4096-byte pieces.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "control/crc16.h"
#include "corpus.h"

namespace sfx::bench {

// `file` deflated at `level`, zlib format; aborts on failure.
inline std::vector<std::uint8_t> deflateFile(const CorpusFile& file, int level) {
  uLongf size = compressBound(static_cast<uLong>(file.data.size()));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, file.data.data(), static_cast<uLong>(file.data.size()), level) != Z_OK) {
    std::fprintf(stderr, "deflate failed on %s\n", file.name.c_str());
    std::abort();
  }
  out.resize(size);
  return out;
}

// Inflates one member; each call of inflate gets 4096 bytes of room. With
// `withCrc`, the driver's byte-by-byte CRC-16 runs over every piece, as it
// does for a member of any method.
inline StreamResult inflateInPieces(z_stream& z, const std::vector<std::uint8_t>& member, std::uint8_t* output,
                             bool withCrc) {
  inflateReset(&z);
  z.next_in = const_cast<Bytef*>(member.data());
  z.avail_in = static_cast<uInt>(member.size());
  StreamResult result;
  std::size_t pending = 0;
  for (;;) {
    if (kOutputBufferSize - pending <= kFlushThreshold) pending = 0;
    z.next_out = output + pending;
    const std::size_t room = std::min(kLargestOffer, kOutputBufferSize - pending);
    z.avail_out = static_cast<uInt>(room);
    const int status = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = room - z.avail_out;
    if (withCrc) result.crc = crc16Driven(result.crc, got, output + pending);
    pending += got;
    result.produced += got;
    if (status == Z_STREAM_END) return result;
    if (status != Z_OK) {
      std::fprintf(stderr, "inflate failed: %d\n", status);
      std::abort();
    }
  }
}

}  // namespace sfx::bench
