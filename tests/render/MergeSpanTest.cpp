/*
 * Checks mergeStartMs against a table of one-minute outlines that differ in their voices and
 * effects. Each row is copied into a StoryOutline and passed with the span's start and a lambda
 * that gives the length of a voice's file.
 */
#include <gtest/gtest.h>

#include "render/StoryOutline.h"

namespace {

// Where the merge of a span starts: on the 10 240 ms grid, before any voice or effect heard
// within a second of it (effects that the one before pushes back counted where they play).
TEST(MergeSpan, TheMergeStartsOnTheGridWhereNoVoiceOrEffectIsHeard) {
    struct Case {
        const char* what;
        std::list<AudioFileMsg> voices, effects;
        long long fromMs, startMs;
    };
    const auto voice = [](int startMs) { return AudioFileMsg("voice.wav", startMs, 300, AUDIO_TYPE_VOICE); };
    const auto unknown = [](int startMs) { return AudioFileMsg("unknown.mp3", startMs, 300, AUDIO_TYPE_VOICE); };
    const auto effect = [](int startMs, int durationMs) {
        return AudioFileMsg("effect.wav", startMs, durationMs, AUDIO_TYPE_EFFECT);
    };
    // 25000 lies past two grid steps, so the first candidate is 20480. A voice at 19000 ends at
    // 19300, 1180 ms earlier, and the candidate stands; one at 20000 ends at 20300, too close, and
    // the start falls back to 10240. The pushed effect plays from 16000 to 20000, again too close,
    // while the one at 16100 ends at 18100.
    const Case cases[] = {
        {"nothing heard", {}, {}, 25000, 20480},
        {"before the first grid place", {}, {}, 5000, 0},
        {"a voice over more than a second before", {voice(19000)}, {}, 25000, 20480},
        {"a voice heard within a second", {voice(20000)}, {}, 25000, 10240},
        {"a voice heard there, and one before it", {voice(10100), voice(20000)}, {}, 25000, 0},
        {"a voice of unknown length", {unknown(5000)}, {}, 25000, 0},
        {"an effect heard within a second", {}, {effect(15000, 5000)}, 25000, 10240},
        {"an effect pushed back by the one before", {}, {effect(12000, 4000), effect(13000, 4000)}, 25000, 10240},
        {"the same effects apart", {}, {effect(12000, 4000), effect(16100, 2000)}, 25000, 20480},
        {"effects out of order", {}, {effect(13000, 100), effect(12000, 100)}, 25000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoryOutline outline;
        outline.durationMs = 60000;
        outline.voices = c.voices;
        outline.effects = c.effects;
        // The -1 is what makes unknown.mp3 a voice of unknown length, whatever duration its
        // message carries; such a voice sends the start back to 0.
        const long long start = mergeStartMs(outline, c.fromMs, [](const std::string& path) {
            return path == "voice.wav" ? 300LL : -1LL;
        });
        EXPECT_EQ(start, c.startMs);
    }
}

}  // namespace
