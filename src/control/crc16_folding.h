// The CRC-16 sixteen bytes a step by carry-less multiplication, where the
// processor has it, beside the eight-byte slices of crc16.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "control/crc16.h"

namespace sfx {

// How the CRC runs over the longer pieces: through the slices, or folded
// sixteen bytes a step (x86-64 with the carry-less multiply).
enum class Crc16Form : std::uint8_t { Slices, Folding };

// The quickest form this processor runs. Asked once per run or packer: under
// a hypervisor the question itself takes microseconds.
Crc16Form crc16FastestForm();

// The same as crc16Update(t, crc, count, bytes), in `form`; Folding only
// where crc16FastestForm gave it.
std::uint16_t crc16UpdateIn(Crc16Form form, const CrcSlices& t, std::uint16_t crc, std::size_t count,
                            const std::uint8_t* bytes);

}  // namespace sfx
