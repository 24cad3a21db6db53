// Audio tools against peer command-line tools doing the same work on the same input.
// Reproduce: cmake --build build --target bench_android_audio && ./build/bench_android_audio
// The 60-minute merge is opt-in (about 1 GB of scratch files): TAVO_BENCH_LONG=1.
//
// Everything runs pinned to one core (the peers inherit it). Each comparison runs
// ours and its peers in turn, several rounds interleaved, and reports the median of
// each; the ratio is peer time / our time (>= 1 means we are faster). The peers'
// exact command lines are printed with the figures.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "TavoInterface.h"
#include "android/audio/AudioTranscode.h"
#include "android/audio/Mp3Encoder.h"
#include "android/audio/WavFile.h"

namespace fs = std::filesystem;

namespace {

const int kInputSeconds = 60;
const int kRounds = 5;
const int kMergeRounds = 3;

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

// One core for us and every peer: the figures compare work, not parallelism.
void pinToOneCore() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        return;
    }
}

struct Inputs {
    std::string dir;
    std::string mono44;    // 60 s, 44.1 kHz mono
    std::string stereo48;  // 60 s, 48 kHz stereo
    std::string voice;     // a 3 s line
    std::string effect;    // a 0.5 s effect

    Inputs() {
        pinToOneCore();
        char pattern[] = "/tmp/tavo-bench-XXXXXX";
        dir = std::string(mkdtemp(pattern)) + "/";
        mono44 = dir + "mono44.wav";
        stereo48 = dir + "stereo48.wav";
        voice = dir + "voice.wav";
        effect = dir + "effect.wav";
        writeWav(mono44, voiceLike(kInputSeconds, 44100, 1), 44100, 1);
        writeWav(stereo48, voiceLike(kInputSeconds, 48000, 2), 48000, 2);
        writeWav(voice, voiceLike(3, 44100, 1), 44100, 1);
        writeWav(effect, voiceLike(1, 44100, 1), 44100, 1);
    }
    ~Inputs() {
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

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool runCommand(const std::string& command) {
    if (std::system(("( " + command + " ) >/dev/null 2>&1").c_str()) == 0) return true;
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    return false;
}

struct Peer {
    const char* name;
    std::string command;
};

// Runs ours and the peers in turn for `rounds` rounds (prepare runs untimed before ours each
// round), then reports the medians, the ratios and the peers' command lines.
void compare(benchmark::State& state, const char* what, double audioSeconds, const std::function<void()>& prepare,
             const std::function<void()>& ours, const std::vector<Peer>& peers, int rounds) {
    std::vector<double> ourTimes;
    std::vector<std::vector<double>> peerTimes(peers.size());
    bool peersRan = true;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            if (prepare) prepare();
            ourTimes.push_back(secondsOf(ours));
            for (size_t p = 0; p < peers.size(); ++p)
                peerTimes[p].push_back(secondsOf([&] { peersRan = runCommand(peers[p].command) && peersRan; }));
        }
        state.SetIterationTime(median(ourTimes));
    }
    const double ourMedian = median(ourTimes);
    state.counters["ours_ms"] = ourMedian * 1000;
    state.counters["x_realtime"] = audioSeconds / ourMedian;
    std::printf("%s: ours %.0f ms (median of %d)\n", what, ourMedian * 1000, rounds);
    for (size_t p = 0; p < peers.size(); ++p) {
        const double peerMedian = median(peerTimes[p]);
        state.counters[std::string(peers[p].name) + "_ms"] = peerMedian * 1000;
        state.counters[std::string("ratio_") + peers[p].name] = peerMedian / ourMedian;
        std::printf("  %-8s %.0f ms  ratio %.2f  $ %s\n", peers[p].name, peerMedian * 1000, peerMedian / ourMedian,
                    peers[p].command.c_str());
    }
    if (!peersRan) state.SkipWithError("a peer failed (is it installed?)");
}

// lame's ReplayGain analysis is work our encoder does not do: the peer runs without it.
std::string lameCommand(const std::string& in, const std::string& out) {
    return "lame --quiet --noreplaygain -b 128 -q 5 " + in + " " + out;
}

// The same library on both sides (LAME): near 1.0 is the honest result.
void BM_Mp3Encode(benchmark::State& state) {
    const auto& in = inputs();
    compare(state, "MP3 encoding, 60 s mono 44.1 kHz, 128 kbit/s", kInputSeconds, nullptr,
            [&] {
                WavInFile reader(in.mono44.c_str());
                Mp3Encoder encoder;
                encoder.init(44100, 1, 44100, 128, 5, in.dir + "ours.mp3");
                std::vector<short> block(2048);
                int n;
                while ((n = reader.read(block.data(), 2048)) > 0) encoder.encode(block.data(), block.data(), n);
                encoder.flush();
                encoder.close();
            },
            {{"lame", lameCommand(in.mono44, in.dir + "peer.mp3")}}, kRounds);
}

// SoundTouch then LAME on both sides, and both write the changed WAV and the MP3.
void BM_VoiceChange(benchmark::State& state) {
    const auto& in = inputs();
    compare(state, "voice change (pitch +3, tempo +20 %) to WAV and MP3, 60 s", kInputSeconds, nullptr,
            [&] {
                std::vector<std::string> paths{in.mono44};
                AudioTranscode transcode(paths, 3, 20);
                transcode.start(nullptr);
                transcode.join();
            },
            {{"soundstretch+lame", "soundstretch " + in.mono44 + " " + in.dir + "peer_st.wav -pitch=3 -tempo=20 && " +
                                       lameCommand(in.dir + "peer_st.wav", in.dir + "peer_st.mp3")}},
            kRounds);
}

// `tavo resample` as a command, against sox at the quality closest to libswresample's default
// (medium: 95 % bandwidth, 100 dB rejection) and ffmpeg, which uses libswresample itself.
void BM_Resample(benchmark::State& state) {
    const auto& in = inputs();
    const std::string ours = std::string(TAVO_PROGRAM) + " resample " + in.stereo48 + " " + in.dir +
                             "ours_r.wav --rate 44100 --channels 1";
    compare(state, "resampling 60 s 48 kHz stereo to 44.1 kHz mono", kInputSeconds, nullptr,
            [&] { runCommand(ours); },
            {{"sox", "sox " + in.stereo48 + " -c 1 " + in.dir + "peer_sox.wav rate -m 44100"},
             {"ffmpeg", "ffmpeg -v error -y -threads 1 -i " + in.stereo48 + " -ar 44100 -ac 1 " + in.dir +
                            "peer_ff.wav"}},
            kRounds);
}

// The timeline: one music track, a 3 s voice every 20 s from 1 s, a 0.5 s effect every 60 s from 5 s.
const int kVoiceEveryMs = 20000;
const int kFirstVoiceMs = 1000;
const int kVoiceMs = 3000;
const int kEffectEveryMs = 60000;
const int kFirstEffectMs = 5000;
const int kEffectMs = 500;

int voiceCount(int timelineMs) {
    int count = 0;
    for (int at = kFirstVoiceMs; at + kVoiceMs < timelineMs; at += kVoiceEveryMs) ++count;
    return count;
}

int effectCount(int timelineMs) {
    int count = 0;
    for (int at = kFirstEffectMs; at < timelineMs; at += kEffectEveryMs) ++count;
    return count;
}

std::string seconds(int ms) { return std::to_string(ms / 1000.0); }

// The same layout for sox in linear time: each layer is one voice (or effect) padded to its
// period and repeated, instead of one pipe per voice generating silence from the start.
std::string soxMergeCommand(const Inputs& in, const std::string& music, int timelineMs, const std::string& out) {
    const int voices = voiceCount(timelineMs);
    const int effects = effectCount(timelineMs);
    std::string command = "sox -m " + music;
    command += " \"|sox " + in.voice + " -p pad " + seconds(kFirstVoiceMs) + " " +
               seconds(kVoiceEveryMs - kFirstVoiceMs - kVoiceMs) + " repeat " + std::to_string(voices - 1) + "\"";
    command += " \"|sox " + in.effect + " -p trim 0 " + seconds(kEffectMs) + " pad " + seconds(kFirstEffectMs) + " " +
               seconds(kEffectEveryMs - kFirstEffectMs - kEffectMs) + " repeat " + std::to_string(effects - 1) + "\"";
    return command + " -t raw " + out + " trim 0 " + seconds(timelineMs);
}

void merge(benchmark::State& state, int minutes) {
    const auto& in = inputs();
    const int timelineMs = minutes * 60 * 1000;
    const std::string music = in.dir + "music" + std::to_string(minutes) + ".wav";
    writeWav(music, voiceLike(timelineMs / 1000, 44100, 1), 44100, 1);
    std::list<AudioFileMsg> voices;
    auto copyVoices = [&] {
        // The mixer deletes each voice it has mixed: every round gets fresh copies.
        voices.clear();
        int i = 0;
        for (int at = kFirstVoiceMs; at + kVoiceMs < timelineMs; at += kVoiceEveryMs, ++i) {
            const std::string copy = in.dir + "v" + std::to_string(i) + ".wav";
            fs::copy_file(in.voice, copy, fs::copy_options::overwrite_existing);
            voices.emplace_back(copy, at, kVoiceMs, AUDIO_TYPE_VOICE);
        }
    };
    const std::string what = "merge of a " + std::to_string(minutes) + "-minute film (" +
                             std::to_string(voiceCount(timelineMs)) + " voices, " +
                             std::to_string(effectCount(timelineMs)) + " effects)";
    compare(state, what.c_str(), timelineMs / 1000.0, copyVoices,
            [&] {
                std::list<AudioFileMsg> musics{AudioFileMsg(music, 0, timelineMs, AUDIO_TYPE_MUSIC)}, effects;
                for (int at = kFirstEffectMs; at < timelineMs; at += kEffectEveryMs)
                    effects.emplace_back(in.effect, at, kEffectMs, AUDIO_TYPE_EFFECT);
                TavoMergeAudios(musics, voices, effects, in.dir + "merged.pcm", timelineMs);
            },
            {{"sox", soxMergeCommand(in, music, timelineMs, in.dir + "peer_merged.pcm")}}, kMergeRounds);
    std::error_code ec;
    for (const char* name : {"merged.pcm", "peer_merged.pcm"}) fs::remove(in.dir + name, ec);
    fs::remove(music, ec);
}

void BM_Merge(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    if (minutes >= 60 && !std::getenv("TAVO_BENCH_LONG")) {
        for (auto _ : state) state.SkipWithError("opt-in: set TAVO_BENCH_LONG=1");
        return;
    }
    merge(state, minutes);
}

}  // namespace

BENCHMARK(BM_Mp3Encode)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_VoiceChange)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Resample)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Merge)->Arg(1)->Arg(10)->Arg(60)->ArgName("minutes")->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
