#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "Command.h"
#include "OutputFile.h"
#include "render/RenderProgress.h"

struct ParsedStory;

// What `tavo render` and `tavo record` share: reading their numeric options, the
// progress display, warnings, and Ctrl-C. Each reader returns false after printing
// the usage error; the option keeps its default when it was not given.

bool integerOption(const char* command, const CommandArgs& args, const char* name, long long minValue,
                   long long maxValue, long long& value);
bool integerOption(const char* command, const CommandArgs& args, const char* name, int minValue, int maxValue,
                   int& value);
// "WxH", both positive and even (4:2:0 pictures).
bool sizeOption(const char* command, const CommandArgs& args, int& width, int& height);
// --quiet, --progress bar|lines|json; by default a bar on a terminal, lines otherwise.
bool progressOption(const char* command, const CommandArgs& args, ProgressStyle& style);
// The story: the one operand.
bool storyOperand(const char* command, const CommandArgs& args, std::string& story);

// The story (read already) and every file the player reads for it, as inputs no output
// may overwrite ("the story's picture").
std::vector<RoleFile> storyInputFiles(const ParsedStory& story, const std::string& storyPath);
// False after a usage error when an output would overwrite an input or another output.
bool outputsAreSafe(const char* command, const std::vector<RoleFile>& outputs, const std::vector<RoleFile>& inputs);

// What a film command wrote, for the line it ends with.
struct WrittenFilm {
    std::vector<std::string> names;  // as the user gave them
    long long filmMs = 0;            // the length of what was written
    long long frames = 0;
    int width = 0;
    int height = 0;
    long long bytes = 0;  // of the files among names (0 when unknown: a pipe)
    double seconds = 0;   // real time taken
};
// "tavo render: wrote film.mp4 (23.0 s, 690 frames, 960 × 540, 1.2 MB) in 3.1 s, 7.4× real time"
// on standard error.
void printFilmSummary(const char* command, const WrittenFilm& written);
// Bytes of a file, 0 when it cannot be known.
long long fileBytes(const std::string& path);

// With -v: "tavo render: reads the story's picture media/harbour.png", one line a file.
void tellInputs(const char* command, const CommandContext& context, const std::vector<RoleFile>& inputs);
// With -v: "tavo render: texts are drawn with fonts/a.ttf, fonts/b.ttf".
void tellFonts(const char* command, const CommandContext& context, const std::vector<std::string>& fonts);

void printWarnings(const char* command, const std::vector<std::string>& warnings);

// While alive, SIGINT and SIGTERM raise flag() instead of ending the process, so the
// command can stop at the next frame and remove what it wrote.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
    const std::atomic<bool>& flag() const;
};
