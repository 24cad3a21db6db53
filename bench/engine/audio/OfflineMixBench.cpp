// Offline mix of 10 s of MP3 music and 4 looping WAV effects, as a recording renders it.
// Run: cmake --build build --target bench_engine_audio && build/bench_engine_audio
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/audio/SimpleAudioEngine.h"

namespace {

constexpr int kRate = 44100;
// 44100 / 30 is exactly 1470, so steps add up to whole seconds with no remainder.
constexpr int kFramesPerStep = kRate / 30;  // one frame of the 30 fps frame loop

// Returns false when ffmpeg is missing or fails. The path is wrapped in single quotes for the
// shell, so it must not contain one itself.
bool makeTone(const std::string& path, int hz, int seconds) {
    std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=" + std::to_string(hz) +
                          ":duration=" + std::to_string(seconds) + " '" + path + "'";
    return std::system(command.c_str()) == 0;
}

void BM_OfflineMixTenSeconds(benchmark::State& state) {
    // The process id keeps two runs at the same time from overwriting each other's inputs.
    const std::string dir = "/tmp/tavo_bench_mix_" + std::to_string(getpid()) + "_";
    const std::string music = dir + "music.mp3";
    std::vector<std::string> effects;
    // At 12 s the music outlasts the 10 s that are mixed.
    bool ready = makeTone(music, 330, 12);
    for (int i = 0; i < 4; ++i) {
        effects.push_back(dir + "effect" + std::to_string(i) + ".wav");
        // After one failure the && skips the remaining ffmpeg runs. The tones are 440, 550, 660
        // and 770 Hz.
        ready = ready && makeTone(effects.back(), 440 + 110 * i, 1);
    }
    if (!ready) {
        state.SkipWithError("needs the ffmpeg program to make the inputs");
        return;
    }
    engine::SimpleAudioEngine::open(engine::AudioOutput::offline(kRate));
    auto* audio = engine::SimpleAudioEngine::getInstance();
    for (const auto& effect : effects) audio->preloadEffect(effect);
    // Two 16-bit samples per frame, 2940 in all.
    std::vector<int16_t> step(kFramesPerStep * 2);
    for (auto _ : state) {
        audio->playBackgroundMusic(music);
        for (size_t i = 0; i < effects.size(); ++i) audio->playEffect(effects[i], true, 1.0f + 0.1f * i, 0.0f, 0.5f);
        // 300 steps of 1470 frames make 441000 frames, which is 10 s at kRate.
        for (int frame = 0; frame < 30 * 10; ++frame) audio->render(step.data(), kFramesPerStep);
        // Looping effects would otherwise pile up from one iteration to the next.
        audio->stopAllEffects();
        audio->stopBackgroundMusic();
        benchmark::DoNotOptimize(step.data());
    }
    // Seconds of audio mixed per second spent: 50 ms an iteration gives 200.
    state.counters["realtime_x"] = benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
    engine::SimpleAudioEngine::end();
    std::remove(music.c_str());
    for (const auto& effect : effects) std::remove(effect.c_str());
}
BENCHMARK(BM_OfflineMixTenSeconds)->Unit(benchmark::kMillisecond);

}  // namespace
