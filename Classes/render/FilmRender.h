#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "render/RenderProgress.h"

class FrameSink;
struct ParsedStory;

// The film export: plays a story on the real engine and items, headless, and
// writes what a viewer would see and hear. This is the render's front header;
// tools include it, not the files behind it.

enum class FilmAudio {
    Merge,  // the host's recording track: music, voices and effects through the merge (mono)
    Live,   // the engine's own mix, stepped with the frames (stereo, ducking and fades as played)
};

// The film's file format, which follows its name.
enum class FilmContainer {
    Mp4,            // .mp4, .m4v: the index at the front
    QuickTime,      // .mov: the index at the front
    Matroska,       // .mkv
    FragmentedMp4,  // a pipe or the standard output: playable while it is read
    SoundOnly,      // .m4a: the sound alone, the index at the front
};

// The container a film output's name asks for: by its extension (case ignored); fragmented MP4
// for "-" and for any other name of a device or a pipe. False for any other name.
bool filmContainerFor(const std::string& name, FilmContainer& container);
// The extensions filmContainerFor knows, for messages: ".mp4, .m4v, .mov or .mkv".
const char* filmExtensions();

// The output paths are written as given: the caller decides where (a temporary
// name it renames when the render succeeds) and removes them when it fails.
struct RenderOptions {
    std::string storyPath;
    // The story read already by the caller (ScenarioDataSource::readStory of storyPath
    // with noTitle and noTail); null: the render reads it.
    std::shared_ptr<const ParsedStory> story;
    std::string filmPath;  // empty when only frames, a still or raw outputs are asked for
    FilmContainer container = FilmContainer::Mp4;
    int width = 960;
    int height = 540;
    int fps = 30;
    int crf = 20;
    std::string preset = "veryfast";
    int threads = 0;  // encoder threads, 0: libx264 chooses; also the most sound files decoded at once (0: one a core)
    // The film encodes one picture per frame (a constant frame rate). Otherwise a frame whose
    // scene did not change lengthens the picture before, encoded again at least once a second.
    bool everyFrame = false;
    long long fromMs = 0;
    long long toMs = -1;  // -1: to the end of the film
    bool noTitle = false;
    bool noTail = false;
    bool allowPartial = false;  // film what was read of a story whose lists were cut short
    FilmAudio audio = FilmAudio::Merge;
    std::string framesDir;   // a PNG per frame, named by frame number ("000042.png")
    long long stillMs = -1;  // >= 0: only the frame shown at that time, written to stillPath
    std::string stillPath;
    std::string yuvPath;  // every kept frame as I420, one after the other
    std::string pcmPath;  // the film's sound as headerless 16-bit 44 100 Hz PCM
    // Frames [rangeFirst, rangeEnd) only, written as a film of pictures alone that says
    // which frames of which film it holds, for joining ranges rendered apart. -1: the whole film.
    long long rangeFirst = -1;
    long long rangeEnd = -1;
    std::string soundPath;  // the film's sound alone, AAC in M4A, as a whole film carries it; nothing is drawn
    // The user's names of outputs written under other names (written path -> name), for messages.
    std::map<std::string, std::string> shownNames;
    // The caller's own outputs (borrowed; render/FrameSink.h), after the ones above:
    // opened, handed every kept frame and the sound, and finished like them.
    std::vector<FrameSink*> sinks;
};

struct RecordOptions {
    std::string storyPath;
    std::shared_ptr<const ParsedStory> story;  // as in RenderOptions
    std::string filmPath;  // written as given, like the render's outputs
    FilmContainer container = FilmContainer::Mp4;
    int width = 960;  // the recorder's target size (the surface has the same size)
    int height = 540;
    int crf = 20;
    std::string preset = "veryfast";
    int threads = 0;
    bool noTitle = false;
    bool noTail = false;
    bool allowPartial = false;  // as in RenderOptions
    std::map<std::string, std::string> shownNames;  // as in RenderOptions
};

// How long each stage took, summed over the frames (seconds of real time).
struct RenderTimings {
    double draw = 0;
    double readBack = 0;
    double convert = 0;
    double encode = 0;
    double audio = 0;
    double total = 0;
};

struct RenderResult {
    int status = 0;  // 0 done, 1 failed, 2 options the story cannot take (a time past its end), 130 interrupted
    std::string error;
    std::vector<std::string> warnings;  // missing sources and the like, in words
    std::vector<std::string> fonts;     // the font files texts are drawn with, in the order they are looked in
    long long frames = 0;               // frames kept (written)
    long long framesDrawn = 0;          // of those, drawn anew (the others repeat the one before)
    long long durationMs = 0;           // the film's length
    RenderTimings timings;

    // Records a failure (1, or 130 when interrupted); returns false for the caller to return.
    bool fail(const std::string& why, int exitStatus = 1) {
        status = exitStatus;
        error = why;
        return false;
    }
};

// A file the player reads for a story: what it is to the story ("picture", "voice", "animation
// frame", "story" for the document itself) and where the player finds it.
struct StoryInput {
    std::string kind;
    std::string path;
};

// Every file the player would read for the story at storyPath, read already
// (ScenarioDataSource::readStory), the document first, found as the player finds them
// (files found nowhere are left out). Only the document when it is rejected.
std::vector<StoryInput> storyInputs(const ParsedStory& story, const std::string& storyPath);

// Records one story the way a host application does, in real time: the engine
// on its own GL thread, TavoStartRecord (planar I420), play, frames pulled with
// TavoGetFrameRawData on the calling thread and muxed at their play-time stamps
// (variable frame rate), then TavoMergeAudios for the sound. Takes the film's
// length. Progress is counted in ms of play time.
RenderResult recordFilm(const RecordOptions& options, RenderProgress& progress, const std::atomic<bool>& interrupted);

// The name an output is shown by in messages: the user's when the options give one, else the path.
std::string shownName(const std::map<std::string, std::string>& shownNames, const std::string& path);

// Renders one story. Blocks the calling thread, which becomes the GL thread for
// the render's duration; one render per process at a time. `interrupted` is
// polled once a frame: when it turns true the render stops and removes what it
// had written.
RenderResult renderFilm(const RenderOptions& options, RenderProgress& progress, const std::atomic<bool>& interrupted);
