#pragma once

// What the JPEG decoder and encoder share of libjpeg: the error manager and the pixel layout.
//
// libjpeg reports fatal errors by calling error_exit, which must not return. We leave with
// longjmp back into the stage that called the library. Each stage is a function whose own
// frame holds nothing with a destructor, so the jump skips no C++ cleanup.

#include <QtGlobal>

#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace jpeg {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
inline constexpr J_COLOR_SPACE Rgb32Space = JCS_EXT_BGRX;
#else
inline constexpr J_COLOR_SPACE Rgb32Space = JCS_EXT_XRGB;
#endif

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool completeOnly = false; // data that ends early is an error, not a warning
};

[[noreturn]] inline void OnError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}

// Warnings leave the picture as decoded; nothing goes to stderr.
inline void OnMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF &&
        reinterpret_cast<ErrorManager *>(cinfo->err)->completeOnly)
        std::longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}
inline void OnOutput(j_common_ptr) {}

// The library's own error handling with the callbacks above.
inline jpeg_error_mgr *InstallErrorManager(ErrorManager &error) {
    jpeg_error_mgr *manager = jpeg_std_error(&error.pub);
    error.pub.error_exit = OnError;
    error.pub.emit_message = OnMessage;
    error.pub.output_message = OnOutput;
    return manager;
}

} // namespace jpeg
