#pragma once
// The promises the image readers make about one file, checked on every
// input of fuzz_jpeg and fuzz_png:
//  - the index's size read accepts exactly what the full decode accepts, with
//    the same size, or refuses it with the same message;
//  - a refusal names the file;
//  - the display, which recognises the format by content, shows what
//    decoding by extension shows, also when decoding into the storage of an
//    earlier frame;
//  - nothing but std::runtime_error is thrown (anything else escapes and is
//    reported by the fuzzer).

#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "platform/ImageDecoder.h"

namespace quorvale::fuzzing {

inline void CheckDecoderAgreement(const std::string& path) {
    std::optional<TBitmap32> full;
    std::string fullError;
    try {
        full = LoadImageByExtension(path);
    } catch (const std::runtime_error& e) {
        fullError = e.what();
    }
    std::optional<ImageSize> size;
    std::string sizeError;
    try {
        size = ReadImageSizeByExtension(path);
    } catch (const std::runtime_error& e) {
        sizeError = e.what();
    }

    if (full.has_value() != size.has_value())
        Fail("the size read and the full decode disagree: full decode \"" + fullError + "\", size read \"" + sizeError +
             "\"");
    if (!full) {
        if (sizeError != fullError)
            Fail("different refusals: full decode \"" + fullError + "\", size read \"" + sizeError + "\"");
        if (fullError.rfind(path + ": ", 0) != 0) Fail("the refusal does not name the file: \"" + fullError + "\"");
        try {
            LoadImageFromFile(path);
        } catch (const std::runtime_error&) {
        }
        return;
    }
    if (size->Width != full->Width() || size->Height != full->Height())
        Fail("the size read gives " + std::to_string(size->Width) + "x" + std::to_string(size->Height) +
             ", the full decode " + std::to_string(full->Width()) + "x" + std::to_string(full->Height()));

    TBitmap32 shown(full->Width(), full->Height());
    shown.Clear(0x5A5A5A5Au);
    try {
        LoadImageFromFile(path, shown);
    } catch (const std::runtime_error& e) {
        Fail(std::string("the display refuses what decoding by extension shows: \"") + e.what() + "\"");
    }
    if (!(shown == *full)) Fail("the display shows other pixels than decoding by extension");
}

}  // namespace quorvale::fuzzing
