/*
 * Copies libpng's error text into the caller's PngErrorText, then jumps back.
 */
#include "platform/PngError.h"

#include <cstring>

namespace quorvale {

extern "C" void StorePngErrorAndJump(png_structp png, png_const_charp text) {
    auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
    // Longer texts are cut at 255 bytes; the initializer's last zero ends them.
    std::strncpy(error->message, text ? text : "", sizeof error->message - 1);
    png_longjmp(png, 1);
}

extern "C" void IgnorePngWarning(png_structp, png_const_charp) {}

}  // namespace quorvale
