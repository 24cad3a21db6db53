#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "common/AudioFileMsg.h"
#include "model/ParsedStory.h"
#include "render/FilmRender.h"

// The sample rate of every track the render and the recording write.
constexpr int kFilmSampleRate = 44100;

// Sample index at a play time in microseconds.
inline long long sampleAt(long long micros) { return micros * kFilmSampleRate / 1000000; }

// What the film export knows of a story before the engine starts: the document
// read once (the player builds its items from the same data), what is worth
// telling about it, its length and its sound tracks with their files found as
// the player finds them.
struct StoryOutline {
    std::shared_ptr<const ParsedStory> story;
    std::string storyPath;
    bool accepted = false;
    std::string rejection;  // the parser's reason when not accepted
    std::vector<std::string> cuts;   // lists cut short, in words: the film would lose part of the story
    std::vector<std::string> notes;  // the other findings in words: values ignored, files missing
    long long durationMs = 0;
    std::list<AudioFileMsg> musics, voices, effects;
};

// Reads the story at storyPath unless `story` holds it already.
StoryOutline outlineStory(std::shared_ptr<const ParsedStory> story, const std::string& storyPath, bool noTitle,
                          bool noTail);

// Whether a film is made of the story: not when it was rejected, nor when a list was cut short
// unless allowPartial (then the cuts are among the result's warnings). False after result.fail.
bool acceptOutline(const StoryOutline& outline, bool allowPartial, RenderResult& result);

// The font files the story's texts are drawn with, in the order a character looks for one;
// none when the story has no text.
std::vector<std::string> fontsOf(const StoryOutline& outline);

// How much longer than the film a sound is decoded for the merge.
constexpr long long kTwinMarginMs = 1000;

// The track the host's recording gets: the outline's music, voices and effects
// merged (on WAV twins made in twinDir, which the merge may consume), exactly
// durationMs long, mono. Sources that can't be decoded are named in warnings.
// False with the reason in `error` ("cannot write PATH: No space left on device")
// when a working file can't be written or read back: the film would lose its sound.
bool mergedTrack(const StoryOutline& outline, const std::string& twinDir, std::vector<int16_t>& pcm,
                 std::vector<std::string>& warnings, std::string& error);
