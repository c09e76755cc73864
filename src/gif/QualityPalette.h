#pragma once
// The palette of a frame exported for quality (`quorvale-cli gif
// --quality`): up to 256 colours chosen for the frame by libimagequant
// (median cut refined by k-means, the library of a well-known PNG quantizer)
// from the frame's histogram, then moved to the exact means of the colours
// nearest to each, so that the squared error the dithering starts from is
// as small as the palette allows.
//
// The histogram counts exact colours as long as a frame has at most 32768 of
// them (a planetary frame has a few thousand), else colours with their
// lowest bits dropped, each kept as the mean of the colours it stands for.
// A frame of at most 256 colours gets exactly those colours.
//
// libimagequant works in sRGB values here (its working gamma), the space
// the error is measured in, and with one thread: the export runs frames on
// its own workers, and the library's results would otherwise depend on how
// many threads its OpenMP runtime starts.

#include <cstdint>

#include "gif/Palette.h"
#include "platform/Bitmap32.h"

namespace quorvale {

// Alpha is ignored. An empty bitmap gives an empty palette. Errors of the
// library are std::runtime_error (std::bad_alloc when it runs out of memory).
TPalette BuildQualityPalette(const TBitmap32& bitmap);

// Memory the palette takes to build at most, whatever the frame: the
// histogram (4 MiB while it drops a bit, 512 KiB while its colours are
// exact), then the library's working memory.
constexpr std::uint64_t kQualityPaletteMemory = std::uint64_t(8) << 20;

}  // namespace quorvale
