/*
 * Formats a message into a fixed stack buffer for the Android log; text beyond 1023 characters is
 * cut off.
 */
#include "engine/base/Log.h"

#include <cstdarg>
#include <cstdio>

#include "engine/platform/AndroidLog.h"

namespace engine {

void log(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    androidLogWrite(LOG_PRIORITY_DEBUG, "engine", text);
}

}  // namespace engine
