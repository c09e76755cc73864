#pragma once
// libpng's default error handler writes to stderr and aborts the process.
// Each libpng call sequence installs these instead, with a PngErrorText as
// the error pointer, and guards itself with setjmp: an error stores
// libpng's message and jumps back.

#include <png.h>

namespace quorvale {

struct PngErrorText {
    char message[256] = {};
};

extern "C" void StorePngErrorAndJump(png_structp png, png_const_charp text);
// Warnings (ancillary trouble libpng recovers from) are not shown.
extern "C" void IgnorePngWarning(png_structp png, png_const_charp text);

}  // namespace quorvale
