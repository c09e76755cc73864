#pragma once
// The JPEG preview of a capture's frame 1, made without a word to the log.
//
// A gray preview is made straight from the capture's samples: frame 1 is
// read once, a few rows at a time, turned into 8-bit gray rows, smoothed
// when asked, and handed to the encoder, while the rows are still in the
// processor's cache. No bitmap of the whole frame is made. The file is the
// one the bitmap of ReadSerFirstFrame, smoothed by SmoothBitmap and encoded
// by EncodeJpeg, gives, byte for byte.

#include <exception>
#include <string>

#include "platform/Bitmap32.h"
#include "ser/SerReader.h"

namespace quorvale {

// A preview as far as it can be made without the log. Errors of the frame
// and of the encoder are kept for their place in the run, after the lines
// that come before them.
struct SerPreview {
    SerFrame Frame;
    std::string Jpeg;  // for a valid header without a frame error
    // "<capture path>: the preview cannot be made (<libjpeg's message>)".
    std::exception_ptr EncodeError;
};

// Opens the capture (throws "<path>: cannot open: ..." when it cannot) and makes
// its preview. A frame error comes before an encoder error, as when the
// whole frame is read first: a frame the encoder refuses is still read to
// its end.
SerPreview MakeGrayPreview(const std::string& path, bool denoise);
// The same as the camera saw it (SerFrameDecoder.h), in colour for a colour
// capture; `stretch` makes its brightest sample white. The decoder's rows go
// straight to the encoder, and the file is the one EncodeJpeg writes for the
// decoded frame. Smoothing needs the whole frame: with `denoise` it is
// decoded into `bitmap`, working memory kept by the caller from one file to
// the next (fresh memory for a large frame costs a page fault per 4 KiB,
// which takes longer than the encode).
SerPreview MakeColourPreview(const std::string& path, bool denoise, bool stretch, TBitmap32& bitmap);

}  // namespace quorvale
