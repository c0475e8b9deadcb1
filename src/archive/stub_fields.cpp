#include "archive/stub_fields.h"

#include <cstring>

namespace sfx {

namespace {

// Filled in by the joining tool after the build. Read through volatile so
// that the compiler never folds the placeholder values into the code.
extern const volatile StubRecord kOwnStubRecord;
const volatile StubRecord kOwnStubRecord = {
    {kStubSignature[0], kStubSignature[1], kStubSignature[2], kStubSignature[3],
     kStubSignature[4], kStubSignature[5], kStubSignature[6], kStubSignature[7],
     kStubSignature[8], kStubSignature[9], kStubSignature[10], kStubSignature[11],
     kStubSignature[12], kStubSignature[13], kStubSignature[14], kStubSignature[15]},
    {0, 0, 0, 0},
    {'S', 'F', 'X', '.', 'E', 'X', 'E', 0, 0, 0, 0, 0, 0},
    {0, 0, 0}};

}  // namespace

StubFields ownStubFields() {
  StubFields f{};
  std::uint8_t offset[4];
  for (int i = 0; i < 4; ++i) offset[i] = kOwnStubRecord.payloadOffset[i];
  f.payloadOffset = loadLe32(offset);
  for (std::size_t i = 0; i < kNameBytes; ++i) f.selfName[i] = kOwnStubRecord.selfName[i];
  f.selfName[kNameBytes - 1] = '\0';
  return f;
}

}  // namespace sfx
