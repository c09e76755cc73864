// quorvale-cli thumbnail: the PNG a file manager shows for a SER capture.
#include <sys/stat.h>

#include "cli/Commands.h"
#include "platform/OutputFile.h"
#include "platform/PngEncoder.h"
#include "ser/SerThumbnail.h"

namespace quorvale::cli {
namespace {

constexpr int kDefaultSide = 256;

constexpr OptionInfo kOptions[] = {{"size", 's', true}};

constexpr std::string_view kHelp =
    "Usage: quorvale-cli thumbnail [-s SIZE] INPUT.ser OUTPUT.png\n"
    "\n"
    "Writes a PNG of the first frame of a SER capture, shrunk to fit SIZE x SIZE pixels\n"
    "with its aspect kept (never enlarged), for file managers' thumbnails. The frame is\n"
    "stretched so that its brightest sample is white; RGB, BGR and Bayer captures give a\n"
    "colour picture, others a gray one. Only the header and the first frame are read.\n"
    "\n"
    "Options:\n"
    "  -s, --size SIZE  longest side in pixels, 1 to 1024 (default 256)\n"
    "  --help           show this help\n"
    "\n"
    "Exit status: 0 done, 1 the file could not be read or is no valid SER file,\n"
    "or OUTPUT.png cannot be written (nothing is written then), 2 usage error.\n";

// Writing the thumbnail over its own capture would destroy the capture.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

int RunThumbnail(std::span<const std::string> args, Io&, Workers&) {
    const ParsedArgs parsed = ParseArgs(args, kOptions);
    int side = kDefaultSide;
    if (const auto size = parsed.Value("size")) side = WholeNumberOption("size", *size, 1, kMaxThumbnailSide);
    if (parsed.Operands.size() < 2)
        throw UsageError(parsed.Operands.empty() ? "missing INPUT.ser and OUTPUT.png" : "missing OUTPUT.png");
    if (parsed.Operands.size() > 2) throw UsageError("too many operands: '" + parsed.Operands[2] + "'");
    const std::string& input = parsed.Operands[0];
    const std::string& output = parsed.Operands[1];
    if (SameFile(input, output))
        throw std::runtime_error(output + ": the input file, which the thumbnail would replace");
    CheckOutputFile(output);

    const Thumbnail thumbnail = MakeSerThumbnail(input, side);
    // Encoded before the output is touched, so a failure writes nothing.
    const std::string png = EncodePng({thumbnail.Width, thumbnail.Height,
                                       thumbnail.Channels == 3 ? PngColor::Rgb : PngColor::Gray, thumbnail.Samples});
    // File managers' thumbnail services may create the output and read it
    // back through their own descriptor.
    WriteOutputFile(output, png);
    return kExitSuccess;
}

}  // namespace

extern const Command kThumbnailCommand{"thumbnail", "write a PNG thumbnail of a SER capture's first frame", kHelp,
                                       RunThumbnail};

}  // namespace quorvale::cli
