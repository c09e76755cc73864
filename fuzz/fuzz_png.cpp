// A PNG file's bytes through the index's size read, the full decode and the
// display; see DecoderAgreement.h for what must hold.

#include <cstddef>
#include <cstdint>

#include "DecoderAgreement.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvale::fuzzing;
    CheckDecoderAgreement(WriteScratchFile("input.png", data, size));
    return 0;
}
