// Merges arbitrary bytes as a music file, two voices and an effect placed by the input's
// first bytes on a short film, and checks that no input is lost: a voice is gone only when
// the output is there, nothing else is ever deleted, no working file stays behind, and the
// output is never longer than the film and the music allow.
//   scripts/fuzz mixer_fuzz 300
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <list>
#include <string>

#include "android/audio/Mixer.h"
#include "common/TavoLog.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 4;  // music, voice, voice, effect
constexpr size_t kHeaderBytes = 2 + 1 + kEntries * 6;

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t u16() {
        uint32_t value = 0;
        for (int i = 0; i < 2 && at < size; ++i) value |= uint32_t(data[at++]) << (8 * i);
        return value;
    }
};

// A 44 100 Hz mono 16-bit header for the bytes that follow it.
std::string workingHeader(uint32_t dataBytes) {
    std::string header = "RIFF";
    auto put = [&header](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) header += char((value >> (8 * i)) & 0xFF);
    };
    put(36 + dataBytes, 4);
    header += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(44100, 4);
    put(88200, 4);
    put(2, 2);
    put(16, 2);
    header += "data";
    put(dataBytes, 4);
    return header;
}

const std::string& workDir() {
    static char made[] = "/tmp/mixer_fuzz-XXXXXX";
    static const std::string dir = [] {
        TavoLog::getInstance()->setLogLevel(static_cast<TavoLog::LogLevel>(-1));
        if (!mkdtemp(made)) std::abort();
        std::atexit([] {
            std::error_code error;
            fs::remove_all(made, error);
        });
        return std::string(made) + "/";
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes || size > (1u << 16)) return 0;
    const std::string& dir = workDir();
    Reader in{data, size};
    const int totalMs = int(in.u16() % 3000);
    const uint8_t withHeader = data[in.at++];
    struct Entry {
        std::string path;
        int startMs, durationMs;
        size_t fileBytes;
    } entries[kEntries];
    const char* const names[kEntries] = {"music.wav", "voice1.wav", "voice2.wav", "effect.wav"};
    size_t lengths[kEntries];
    for (int i = 0; i < kEntries; ++i) {
        entries[i].path = dir + names[i];
        entries[i].startMs = int(int16_t(in.u16()));
        entries[i].durationMs = int(in.u16() % 4000);
        lengths[i] = in.u16();
    }
    for (int i = 0; i < kEntries; ++i) {
        const size_t length = std::min(lengths[i], size - in.at);
        std::string bytes(reinterpret_cast<const char*>(data + in.at), length);
        in.at += length;
        if (withHeader & (1 << i)) bytes = workingHeader(uint32_t(length)) + bytes;
        FILE* file = std::fopen(entries[i].path.c_str(), "wb");
        if (!file) std::abort();
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        entries[i].fileBytes = bytes.size();
    }
    auto msg = [&](int i) { return AudioFileMsg(entries[i].path, entries[i].startMs, entries[i].durationMs, AUDIO_TYPE_VOICE); };
    std::list<AudioFileMsg> musics{msg(0)}, voices{msg(1), msg(2)}, effects{msg(3)};
    std::string outPath = dir + "mix.pcm";
    {
        Mixer mixer(musics, voices, effects, totalMs, outPath);
        mixer.run();
    }

    std::error_code error;
    const bool haveOutput = fs::exists(outPath, error);
    if (!fs::exists(entries[0].path, error) || !fs::exists(entries[3].path, error)) __builtin_trap();
    for (int i = 1; i <= 2; ++i) {
        if (!fs::exists(entries[i].path, error) && !haveOutput) __builtin_trap();
    }
    if (haveOutput) {
        const uint64_t filmBytes = uint64_t(Mixer::rescaleAudioMillsecToLen(totalMs));
        if (fs::file_size(outPath, error) > 2 * filmBytes + entries[0].fileBytes + 2 * 2048) __builtin_trap();
    }
    for (const auto& file : fs::directory_iterator(dir, error)) {
        const std::string name = file.path().filename().string();
        bool known = name == "mix.pcm";
        for (const char* input : names) known |= name == input;
        if (!known) __builtin_trap();  // a working file stayed behind
        fs::remove(file.path(), error);
    }
    return 0;
}
