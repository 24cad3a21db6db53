#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "android/audio/WavFile.h"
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

// The part of the film a render keeps, in ms of play time (toMs -1: to the end).
struct TrackSpan {
    long long fromMs = 0;
    long long toMs = -1;
};

// The merged track on disk, read in order in blocks: the film's samples [firstSample(), end())
// (silence where the file is short, a longer file cut there), so that a film's track costs a
// block of memory whatever its length. One thread reads it at a time.
class MergedTrack {
public:
    long long firstSample() const { return m_firstSample; }
    long long end() const { return m_end; }
    // The next `count` samples; false with the reason in `error` when the file can't be read.
    bool read(int16_t* out, size_t count, std::string& error);
    // Goes on reading at the film's sample `sample` (not before firstSample()).
    bool seek(long long sample, std::string& error);

private:
    friend bool mergedTrack(const StoryOutline&, const std::string&, int, const TrackSpan&, MergedTrack&,
                            std::vector<std::string>&, std::string&);
    std::string cannotRead(int reason) const;

    FilePtr m_file;  // null: all silence
    std::string m_path;
    long long m_firstSample = 0;
    long long m_end = 0;
    long long m_position = 0;     // the next sample read, from firstSample()
    long long m_fileSamples = 0;  // what the file holds
};

// Where the merge of a span starts: the film's ms from which merging gives the span's samples
// exactly as the whole film's track has them. A place on the merge's grid (a whole number of
// the mixer's blocks, so every voice starts on the same block) at or before fromMs where no
// voice or effect plays and none did for a second (the music is at full level there); music
// that plays there is cut. 0 when no such place is found. `lengthMs` gives a sound file's
// length, at most a guess (-1 when unknown).
long long mergeStartMs(const StoryOutline& outline, long long fromMs,
                       const std::function<long long(const std::string& path)>& lengthMs);

// The track the host's recording gets: the outline's music, voices and effects
// merged (on WAV twins made in twinDir, which the merge may consume and where the
// track stays while it is read), exactly durationMs long, mono. Sources that can't be
// decoded are named in warnings. False with the reason in `error` ("cannot write PATH:
// No space left on device") when a working file can't be written or read back: the film
// would lose its sound. The sources are decoded on up to `cores` threads (0: the machine's).
// Only what the span needs is decoded and mixed: the track holds the span (and up to a
// second more at each end), the samples the same as in the whole film's track.
bool mergedTrack(const StoryOutline& outline, const std::string& twinDir, int cores, const TrackSpan& span,
                 MergedTrack& track, std::vector<std::string>& warnings, std::string& error);
