#include "platform/JpegError.h"

namespace quorvale {
namespace {

extern "C" void ThrowingErrorExit(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

// Warnings (corrupt-data notes the decoder recovers from) are not printed.
extern "C" void SilentOutputMessage(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager& manager) {
    jpeg_error_mgr* pub = jpeg_std_error(&manager.pub);
    pub->error_exit = ThrowingErrorExit;
    pub->output_message = SilentOutputMessage;
    manager.message[0] = '\0';
    return pub;
}

}  // namespace quorvale
