// Audio tools against their peer command-line tools on the same input, in the same run.
// Reproduce: cmake --build build --target bench_android_audio && ./build/bench_android_audio
// At exit it prints each pair's speed ratio (peer time / our time; >= 1 means we are faster).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "TavoInterface.h"
#include "android/audio/AudioResample.h"
#include "android/audio/AudioTranscode.h"
#include "android/audio/Mp3Encoder.h"
#include "android/audio/VoiceChangeProcessor.h"
#include "android/audio/WavFile.h"

namespace fs = std::filesystem;

namespace {

// Runs the audio code and the matching command-line programs over the same generated WAV files and
// compares their wall-clock times. The first call to inputs() writes those files to a temporary
// directory, before the timed loop of the calling benchmark starts. Most benchmarks hand their
// work to timed(), which stores the mean seconds per iteration in gRatios under the benchmark's
// name; the merge benchmark does its own timing and stores its mean the same way. When the process
// ends, the destructor of gRatios looks the names up in pairs and prints the ratios, so a name
// must be spelled alike in both places.
const int kInputSeconds = 60;
const int kTimelineMs = 10 * 60 * 1000;

// A voice-like test signal: a few harmonics with a slow vibrato plus a little noise.
std::vector<short> voiceLike(int seconds, int rate, int channels) {
    // The fixed seed gives the same noise on each call, so runs can be compared with one another.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 300);
    std::vector<short> samples(static_cast<size_t>(seconds) * rate * channels);
    double phase = 0;
    for (size_t i = 0; i < samples.size() / channels; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The pitch swings between 160 and 200 Hz three times a second. Adding up the phase step
        // by step keeps the wave continuous while its frequency changes.
        phase += 2 * M_PI * (180 + 20 * std::sin(2 * M_PI * 3 * t)) / rate;
        // The harmonics add up to 10500 at most, and noise with a deviation of 300 leaves ample
        // room below the 32767 a short can hold.
        const double v = 6000 * std::sin(phase) + 3000 * std::sin(2 * phase) + 1500 * std::sin(3 * phase) + noise(random);
        // Samples are interleaved, and the channels of one frame carry the same value.
        for (int c = 0; c < channels; ++c) samples[i * channels + c] = static_cast<short>(v);
    }
    return samples;
}

// The count handed to write is of shorts over all channels, not of frames: 60 s of 48 kHz stereo
// is 5,760,000.
void writeWav(const std::string& path, const std::vector<short>& samples, int rate, int channels) {
    WavOutFile out(path.c_str(), rate, 16, channels);
    out.write(samples.data(), static_cast<int>(samples.size()));
}

struct Inputs {
    std::string dir;
    std::string mono44;    // 60 s, 44.1 kHz mono
    std::string stereo48;  // 60 s, 48 kHz stereo
    std::string music;     // the timeline's 10-minute music
    std::string voice;     // a 3 s line
    std::string effect;    // a 0.5 s effect

    Inputs() {
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/tavo-bench-XXXXXX";
        dir = std::string(mkdtemp(pattern)) + "/";
        mono44 = dir + "mono44.wav";
        stereo48 = dir + "stereo48.wav";
        music = dir + "music.wav";
        voice = dir + "voice.wav";
        effect = dir + "effect.wav";
        writeWav(mono44, voiceLike(kInputSeconds, 44100, 1), 44100, 1);
        writeWav(stereo48, voiceLike(kInputSeconds, 48000, 2), 48000, 2);
        writeWav(music, voiceLike(kTimelineMs / 1000, 44100, 1), 44100, 1);
        writeWav(voice, voiceLike(3, 44100, 1), 44100, 1);
        writeWav(effect, voiceLike(1, 44100, 1), 44100, 1);
    }
    ~Inputs() {
        // The overload taking an error code doesn't throw when removal fails, which matters inside
        // a destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Built on first use, so merely listing the benchmarks writes no files. Callers fetch it before
// their timed loop, which keeps the generation of the inputs out of the figures.
Inputs& inputs() {
    static Inputs instance;
    return instance;
}

// Mean seconds per iteration of each benchmark, for the ratios printed at exit.
struct Ratios {
    std::map<std::string, double> seconds;
    ~Ratios() {
        const std::pair<const char*, const char*> pairs[] = {
            {"Mp3Encode", "LamePeer"},
            {"VoiceChange", "SoundstretchPeer"},
            {"VoiceChange", "SoundstretchThenLamePeer"},
            {"PitchTempoStage", "SoundstretchPeer"},
            {"Resample", "SoxResamplePeer"},
            {"MergeTenMinutes", "SoxMixPeer"},
        };
        std::printf("\nspeed ratios (peer time / our time):\n");
        for (const auto& [ours, peer] : pairs) {
            // A filtered run may lack one half of a pair. Checking with count first also matters
            // because operator[] would insert a missing name with 0 seconds. As an example, a peer
            // at 3 s against 1.5 s of ours prints 2.00.
            if (seconds.count(ours) && seconds.count(peer))
                std::printf("  %-16s vs %-26s %.2f\n", ours, peer, seconds[peer] / seconds[ours]);
        }
        if (seconds.count("MergeTenMinutes"))
            std::printf("  merge: %.0f x real time\n", kTimelineMs / 1000.0 / seconds["MergeTenMinutes"]);
    }
} gRatios;

void record(benchmark::State& state, const char* name, double audioSeconds) {
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds * state.iterations(), benchmark::Counter::kIsRate);
    state.SetLabel(name);
}

// Keeps its own clock beside the library's, because the exit report needs the mean as a plain
// number. A later run under the same name overwrites the earlier mean.
void timed(benchmark::State& state, const char* name, double audioSeconds, const std::function<void()>& work) {
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    gRatios.seconds[name] = total / static_cast<double>(state.iterations());
    record(state, name, audioSeconds);
}

// The command goes through the shell with its output discarded, so process start-up counts towards
// the peer's time. A failing command is reported but still timed, so a ratio means something only
// if no failure was printed for its peer.
void runPeer(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) std::fprintf(stderr, "peer failed: %s\n", command.c_str());
}

void BM_Mp3Encode(benchmark::State& state) {
    const auto& in = inputs();
    timed(state, "Mp3Encode", kInputSeconds, [&] {
        WavInFile reader(in.mono44.c_str());
        Mp3Encoder encoder;
        // Bit rate 128 and quality 5 have to stay equal to the -b and -q options of the lame
        // command for the ratio to compare like with like.
        encoder.init(44100, 1, 44100, 128, 5, in.dir + "ours.mp3");
        std::vector<short> block(2048);
        int n;
        while ((n = reader.read(block.data(), 2048)) > 0) encoder.encode(block.data(), block.data(), n);
        encoder.flush();
        encoder.close();
    });
}

void BM_LamePeer(benchmark::State& state) {
    const auto& in = inputs();
    timed(state, "LamePeer", kInputSeconds,
          [&] { runPeer("lame --quiet -b 128 -q 5 " + in.mono44 + " " + in.dir + "peer.mp3"); });
}

void BM_VoiceChange(benchmark::State& state) {
    const auto& in = inputs();
    timed(state, "VoiceChange", kInputSeconds, [&] {
        std::vector<std::string> paths{in.mono44};
        // The values 3 and 20 match -pitch=3 and -tempo=20 of the soundstretch commands; change
        // them together.
        AudioTranscode transcode(paths, 3, 20);
        transcode.start(nullptr);
        // The measured time has to reach to the end of the job, so the thread is joined inside the
        // timed work.
        transcode.join();
    });
}

// The pitch and tempo stage alone, WAV in and WAV out: the work soundstretch itself does.
void BM_PitchTempoStage(benchmark::State& state) {
    const auto& in = inputs();
    timed(state, "PitchTempoStage", kInputSeconds, [&] {
        WavInFile reader(in.mono44.c_str());
        WavOutFile writer((in.dir + "ours_st.wav").c_str(), 44100, 16, 1);
        VoiceChangeHandle handle = createSoundTouch(44100, 1);
        setPitchSemiTones(handle, 3);
        setTempoChange(handle, 20);
        std::vector<short> block(2048);
        // Empties the processor of finished samples. One call hands out at most 2048, so it
        // repeats until nothing more comes.
        auto drain = [&] {
            int got;
            while ((got = receiveSamples(handle, block.data(), 2048)) > 0) writer.write(block.data(), got);
        };
        int n;
        while ((n = reader.read(block.data(), 2048)) > 0) {
            // The block is both input and output: the n samples read are replaced by processed
            // ones, and the return value says how many of those to write.
            writer.write(block.data(), processSamples(handle, block.data(), n));
            drain();
        }
        // Flushing pushes out the samples still held for processing, and the second drain writes
        // them. Without this pair the end of the sound would be missing from the output.
        flushProcessor(handle);
        drain();
        deleteSoundTouch(handle);
    });
}

void BM_SoundstretchPeer(benchmark::State& state) {
    const auto& in = inputs();
    timed(state, "SoundstretchPeer", kInputSeconds,
          [&] { runPeer("soundstretch " + in.mono44 + " " + in.dir + "peer_st.wav -pitch=3 -tempo=20"); });
}

void BM_SoundstretchThenLamePeer(benchmark::State& state) {
    const auto& in = inputs();
    timed(state, "SoundstretchThenLamePeer", kInputSeconds, [&] {
        runPeer("soundstretch " + in.mono44 + " " + in.dir + "peer_st.wav -pitch=3 -tempo=20");
        runPeer("lame --quiet -b 128 -q 5 " + in.dir + "peer_st.wav " + in.dir + "peer_st.mp3");
    });
}

void BM_Resample(benchmark::State& state) {
    const auto& in = inputs();
    timed(state, "Resample", kInputSeconds, [&] {
        WavInFile reader(in.stereo48.c_str());
        AudioResample resampler;
        resampler.initResample("", in.dir + "ours_r.wav", 2, 48000, 1, 1, 44100, 1, 1.0f);
        // Room for 20 ms of 48 kHz stereo: 960 frames, or 1920 shorts.
        std::vector<short> block(48000 / 50 * 2);
        int n;
        // Reading a file is much faster than resampling it, so the loop pauses while more than 512
        // KiB are queued. That bounds the memory in use.
        while ((n = reader.read(block.data(), static_cast<int>(block.size()))) > 0) {
            while (resampler.queuedBytes() > 512 * 1024) usleep(200);
            resampler.pushAudioData(block.data(), n, 1.0f);
        }
        resampler.end();
    });
}

void BM_SoxResamplePeer(benchmark::State& state) {
    const auto& in = inputs();
    timed(state, "SoxResamplePeer", kInputSeconds,
          [&] { runPeer("sox " + in.stereo48 + " -r 44100 -c 1 " + in.dir + "peer_r.wav"); });
}

// The ten-minute timeline: one music track, a 3 s voice every 20 s, a 0.5 s effect every 60 s.
const int kVoiceEveryMs = 20000;
// With the first effect at 5 s, this spacing puts ten on the timeline, the last at 545 s.
const int kEffectEveryMs = 60000;

// Does its own timing instead of calling timed(), since each iteration needs file copies and lists
// prepared outside the measured part.
void BM_MergeTenMinutes(benchmark::State& state) {
    const auto& in = inputs();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::list<AudioFileMsg> musics{AudioFileMsg(in.music, 0, kTimelineMs, AUDIO_TYPE_MUSIC)}, voices, effects;
        // The bound keeps a whole 3 s voice inside the timeline: 30 voices, from 1 s to 581 s.
        for (int at = 1000, i = 0; at + 3000 < kTimelineMs; at += kVoiceEveryMs, ++i) {
            // The mixer deletes each voice it has mixed, so every iteration gets fresh copies.
            const std::string copy = in.dir + "v" + std::to_string(i) + ".wav";
            fs::copy_file(in.voice, copy, fs::copy_options::overwrite_existing);
            voices.emplace_back(copy, at, 3000, AUDIO_TYPE_VOICE);
        }
        for (int at = 5000; at < kTimelineMs; at += kEffectEveryMs) effects.emplace_back(in.effect, at, 500, AUDIO_TYPE_EFFECT);
        state.ResumeTiming();
        // This clock starts after the setup, so the mean kept for the ratios covers the merge call
        // alone, as the library's paused timer does.
        const auto start = std::chrono::steady_clock::now();
        TavoMergeAudios(musics, voices, effects, in.dir + "merged.pcm", kTimelineMs);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    gRatios.seconds["MergeTenMinutes"] = total / static_cast<double>(state.iterations());
    record(state, "MergeTenMinutes", kTimelineMs / 1000.0);
}

void BM_SoxMixPeer(benchmark::State& state) {
    const auto& in = inputs();
    // Same layout: each voice and effect delayed to its place, all mixed with the music into raw PCM.
    std::string command = "sox -m " + in.music;
    // Start times and bounds repeat those of BM_MergeTenMinutes and must change with them. An
    // input beginning with a bar is a command whose output sox reads; pad puts silence in front,
    // so a voice at 21000 ms gets 21 s of it.
    for (int at = 1000; at + 3000 < kTimelineMs; at += kVoiceEveryMs)
        command += " \"|sox " + in.voice + " -p pad " + std::to_string(at / 1000.0) + "\"";
    // The trim keeps the first half second of the effect file, matching the 500 ms given to the
    // merge.
    for (int at = 5000; at < kTimelineMs; at += kEffectEveryMs)
        command += " \"|sox " + in.effect + " -p trim 0 0.5 pad " + std::to_string(at / 1000.0) + "\"";
    command += " -t raw " + in.dir + "peer_merged.pcm";
    timed(state, "SoxMixPeer", kTimelineMs / 1000.0, [&] { runPeer(command); });
}

}  // namespace

// Real time is needed throughout this list: the peers work in child processes and some of our code
// on other threads, which the CPU time of the benchmark thread would not show. Three fixed
// iterations keep the slow cases short.
BENCHMARK(BM_Mp3Encode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LamePeer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_VoiceChange)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PitchTempoStage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SoundstretchPeer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SoundstretchThenLamePeer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Resample)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SoxResamplePeer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MergeTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SoxMixPeer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
