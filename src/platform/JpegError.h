#pragma once
// libjpeg's default error handler calls exit(). Each libjpeg call sequence
// installs this manager instead and guards itself with setjmp: error_exit
// formats the library's message and longjmps back. Code between setjmp and the
// libjpeg calls must hold no object with a destructor; it copies `message` into
// an exception only after the codec object is destroyed.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace quorvale {

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Fills `manager` and returns the pointer to store in cinfo.err.
jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager& manager);

}  // namespace quorvale
