// Reads arbitrary bytes as a WAV file from memory through every read path.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "android/audio/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> copy(data, data + size);
    FILE* stream = fmemopen(copy.data(), copy.size(), "rb");
    if (!stream) return 0;
    WavInFile reader(stream);
    reader.getNumSamples();
    reader.getLengthMS();
    reader.getElapsedMS();
    // Bounded by the input: every read consumes data or ends the loop.
    for (int pass = 0; pass < 2; ++pass) {
        short shorts[333];
        float floats[257];
        unsigned char bytes[129];
        for (int step = 0; !reader.eof() && step < 100000; ++step) {
            int got;
            switch (step % 3) {
                case 0: got = reader.read(shorts, 333); break;
                case 1: got = reader.read(floats, 257); break;
                default: got = reader.read(bytes, 129); break;
            }
            if (got <= 0 && step % 3 == 2) break;
        }
        reader.rewind();
    }
    return 0;
}
