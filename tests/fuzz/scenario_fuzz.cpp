// Feeds the scenario parser arbitrary bytes and, half of the time, documents of
// the right shape whose values have random JSON types.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "engine/platform/AndroidLog.h"
#include "model/OutlineNode.h"
#include "model/ScenarioDataSource.h"

namespace {

// Names for the outermost object only; nested objects draw their keys from kElementKeys.
const char* const kRootKeys[] = {"version", "design_width", "design_height", "audio", "sprite", "playTitle",
                                 "directorName", "scriptWriter", "playSubtitle", "publisher", "logo", "actors"};
const char* const kElementKeys[] = {"type",  "start_time", "duration", "source",    "id",        "private",
                                    "volume", "locate",    "pos_x",    "pos_y",     "layer_level", "background",
                                    "blur",  "align_type", "scale",    "moveTo_x", "moveTo_y",  "emoji_only",
                                    "role",  "voicer"};

// Random strings go between the quotes unescaped, so a quote or backslash among their bytes can
// make the whole document malformed.
std::string scalar(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0: return std::to_string(in.ConsumeIntegralInRange(-3, 12));
        case 1: return std::to_string(in.ConsumeIntegral<int64_t>());
        case 2: return std::to_string(in.ConsumeFloatingPoint<double>());
        case 3: return "\"" + in.ConsumeRandomLengthString(8) + "\"";
        case 4: return in.ConsumeBool() ? "true" : "false";
        case 5: return "null";
        case 6: return "7.5";
        default: return "\"\"";
    }
}

// Declared ahead because object and value call each other.
std::string value(FuzzedDataProvider& in, int depth);

// Keys are drawn with replacement, so an object can repeat one. The loop also ends once the input
// is used up, which keeps a short input from growing a long document.
std::string object(FuzzedDataProvider& in, int depth, const char* const* keys, size_t keyCount) {
    std::string out = "{";
    const int members = in.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < members && in.remaining_bytes() > 0; ++i) {
        if (i) out += ",";
        out += "\"" + std::string(keys[in.ConsumeIntegralInRange<size_t>(0, keyCount - 1)]) + "\":" + value(in, depth + 1);
    }
    return out + "}";
}

// The depth limit ends the recursion: the root's members start at depth 1, containers can open
// down to depth 4, and depth 5 gives only scalars. Two of the four choices fall to the default, so
// about half the values above that are scalars too.
std::string value(FuzzedDataProvider& in, int depth) {
    if (depth > 4) return scalar(in);
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: return object(in, depth, kElementKeys, sizeof kElementKeys / sizeof *kElementKeys);
        case 1: {
            std::string out = "[";
            const int elements = in.ConsumeIntegralInRange(0, 6);
            for (int i = 0; i < elements && in.remaining_bytes() > 0; ++i) out += (i ? "," : "") + value(in, depth + 1);
            return out + "]";
        }
        default: return scalar(in);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const OutlineKinds kinds;
    static const bool quiet = [] {
        engine::setLogToStderr(false);  // rejections are the common case here
        return true;
    }();
    (void)quiet;
    ScenarioDataSource source(nullptr, nullptr, nullptr);
    FuzzedDataProvider in(data, size);
    std::string text;
    // One drawn bool picks between a generated document and the remaining bytes taken as the text
    // unchanged.
    if (in.ConsumeBool()) {
        text = object(in, 0, kRootKeys, sizeof kRootKeys / sizeof *kRootKeys);
    } else {
        text = in.ConsumeRemainingBytesAsString();
    }
    // Both flags peek at the first byte without consuming it, so it may also feed the text. A
    // first byte of 2 sets noTitle alone, 6 sets both.
    const bool noTitle = size > 0 && (data[0] & 2);
    const bool noTail = size > 0 && (data[0] & 4);
    source.parseJsonData("", text, noTitle, noTail);
    return 0;
}
