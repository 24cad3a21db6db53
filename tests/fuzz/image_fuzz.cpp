// Picture files come from scenario documents: decoding arbitrary bytes must fail
// cleanly or give a consistent image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/TavoLog.h"
#include "engine/platform/AndroidLog.h"
#include "engine/render/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        engine::setLogToStderr(false);
        return true;
    }();
    (void)quiet;
    auto* image = new engine::Image();
    if (image->initWithImageData(data, size)) {
        const size_t pixels = static_cast<size_t>(image->getWidth()) * image->getHeight();
        if (image->getDataLen() != pixels * (image->hasAlpha() ? 4 : 3)) std::abort();
        if (image->toRGBA8888().size() != pixels * 4) std::abort();
    }
    image->release();
    return 0;
}
