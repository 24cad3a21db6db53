// Subtitle and title texts come from scenario documents: any bytes must lay out
// and render without reading or writing outside a buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/platform/AndroidLog.h"
#include "engine/text/TextRasterizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        engine::setLogToStderr(false);
        return true;
    }();
    (void)quiet;
    if (size < 3) return 0;
    engine::FontDefinition font;
    font.fontSize = 1 + data[0] % 64;
    font.outlineSize = data[1] % 8;
    font.bold = data[2] & 1;
    font.hAlignment = static_cast<engine::TextHAlignment>((data[2] >> 1) % 3);
    font.vAlignment = static_cast<engine::TextVAlignment>((data[2] >> 3) % 3);
    if (data[2] & 0x40) font.dimensions = engine::Size(1 + data[0], 1 + data[1]);
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    const engine::TextBitmap bitmap = engine::TextRasterizer::render(text, font);
    if (bitmap.rgba.size() != static_cast<size_t>(bitmap.width) * bitmap.height * 4) std::abort();
    return 0;
}
