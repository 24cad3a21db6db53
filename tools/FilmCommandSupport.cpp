/*
 * Reads the command-line options that film commands share, checks their files against one another,
 * and writes their messages to standard error. The option readers return true when the option is
 * absent and false once usageError has reported a bad value, so a command sets its defaults first
 * and stops on false. Paths are carried as RoleFile pairs of role and path, which lets the
 * overwrite check and the verbose listing name a file by its part in the story. InterruptGuard
 * turns SIGINT and SIGTERM into the engine's process-wide flag, which the handler sets and the
 * command polls through flag().
 */
#include "FilmCommandSupport.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "engine/base/Interrupt.h"

#include "render/FilmRender.h"

namespace {

// What the guard's constructor found installed, kept for its destructor to put back. There is one
// slot per signal for the whole process, so guards must not overlap: a second one would save the
// first one's handler here and lose the original.
struct sigaction sPreviousInt;
struct sigaction sPreviousTerm;

// The engine's flag: media opens, reads and decodes in progress give up too.
void onInterrupt(int) { engine::interruptFlag().store(true); }

}  // namespace

bool integerOption(const char* command, const CommandArgs& args, const char* name, long long minValue,
                   long long maxValue, long long& value) {
    if (!args.has(name)) return true;
    const std::string text = args.value(name);
    if (parseInteger(text, minValue, maxValue, value)) return true;
    usageError(command, std::string(name) + " takes a whole number from " + std::to_string(minValue) + " to " +
                            std::to_string(maxValue) + ", not '" + text + "'");
    return false;
}

// Widens to long long to share the parsing and the message. Starting from value keeps the caller's
// default when the option is absent, and the int bounds mean a parsed number fits when it is
// narrowed again.
bool integerOption(const char* command, const CommandArgs& args, const char* name, int minValue, int maxValue,
                   int& value) {
    long long wide = value;
    if (!integerOption(command, args, name, (long long)minValue, (long long)maxValue, wide)) return false;
    value = int(wide);
    return true;
}

bool sizeOption(const char* command, const CommandArgs& args, int& width, int& height) {
    if (!args.has("--size")) return true;
    const std::string text = args.value("--size");
    int w = 0;
    int h = 0;
    char tail = 0;
    // The trailing %c catches leftovers: "960x540" converts two items, "960x540p" three and "960"
    // one, so exactly two means nothing follows the height. Odd sizes are refused because 4:2:0
    // halves the colour planes both ways.
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w <= 0 || h <= 0 || w > 7680 || h > 4320 ||
        w % 2 || h % 2) {
        usageError(command, "--size takes WIDTHxHEIGHT, both even and positive (like 960x540), not '" + text + "'");
        return false;
    }
    width = w;
    height = h;
    return true;
}

bool progressOption(const char* command, const CommandArgs& args, ProgressStyle& style) {
    // Later settings win: the terminal default, then --quiet, then --progress. "--quiet --progress
    // json" therefore ends as Json.
    style = isatty(STDERR_FILENO) ? ProgressStyle::Bar : ProgressStyle::Lines;
    if (args.has("--quiet")) style = ProgressStyle::Quiet;
    if (!args.has("--progress")) return true;
    const std::string kind = args.value("--progress");
    if (kind == "json") style = ProgressStyle::Json;
    else if (kind == "bar") style = ProgressStyle::Bar;
    else if (kind == "lines") style = ProgressStyle::Lines;
    else {
        usageError(command, "--progress takes bar, lines or json, not '" + kind + "'");
        return false;
    }
    return true;
}

bool storyOperand(const char* command, const CommandArgs& args, std::string& story) {
    if (args.operands().size() == 1) {
        story = args.operands().front();
        return true;
    }
    usageError(command, args.operands().empty() ? "no story given" : "one story at a time");
    return false;
}

std::vector<RoleFile> storyInputFiles(const ParsedStory& story, const std::string& storyPath) {
    std::vector<RoleFile> files;
    for (const StoryInput& input : storyInputs(story, storyPath))
        files.push_back({input.kind == "story" ? "the story" : "the story's " + input.kind, input.path});
    return files;
}

bool outputsAreSafe(const char* command, const std::vector<RoleFile>& outputs, const std::vector<RoleFile>& inputs) {
    const std::string conflict = outputConflict(outputs, inputs);
    if (conflict.empty()) return true;
    usageError(command, conflict);
    return false;
}

namespace {

// Joins names as a sentence would: "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// Decimal units, with kB rounded to the nearest: 1499 bytes give "1 kB", 1500 give "2 kB", and
// 1234567 give "1.2 MB".
std::string sizeText(long long bytes) {
    char text[32];
    if (bytes < 1000000) std::snprintf(text, sizeof text, "%lld kB", (bytes + 500) / 1000);
    else std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    return text;
}

}  // namespace

long long fileBytes(const std::string& path) {
    // stat follows links, so a link to a film reports the film's size. A pipe or device gives 0,
    // which printFilmSummary takes as unknown and leaves out.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? (long long)info.st_size : 0;
}

void printFilmSummary(const char* command, const WrittenFilm& written) {
    const double filmSeconds = double(written.filmMs) / 1000;
    // A sound-only output has no pictures to count.
    std::string details = written.frames == 0 ? std::string()
                                              : std::to_string(written.frames) +
                                                    (written.frames == 1 ? " frame, " : " frames, ") +
                                                    std::to_string(written.width) + " \u00d7 " +
                                                    std::to_string(written.height);
    char length[32];
    // The comma is added only when a picture count or a size follows; sound sent to a pipe has
    // neither and reads "(23.0 s)".
    std::snprintf(length, sizeof length, details.empty() && written.bytes == 0 ? "%.1f s" : "%.1f s, ", filmSeconds);
    if (written.bytes > 0) details += (details.empty() ? "" : ", ") + sizeText(written.bytes);
    char timing[64];
    // Film time over real time: 23.0 s made in 3.1 s is 7.4×. A measured time of zero prints 0.0
    // instead of dividing by it.
    std::snprintf(timing, sizeof timing, "in %.1f s, %.1f\u00d7 real time", written.seconds,
                  written.seconds > 0 ? filmSeconds / written.seconds : 0.0);
    std::fprintf(stderr, "tavo %s: wrote %s (%s%s) %s\n", command, printable(listed(written.names)).c_str(), length,
                 details.c_str(), timing);
}

void tellInputs(const char* command, const CommandContext& context, const std::vector<RoleFile>& inputs) {
    if (!context.verbose) return;
    for (const RoleFile& input : inputs) std::fprintf(stderr, "tavo %s: reads %s %s\n", command, input.role.c_str(), printable(input.path).c_str());
}

void tellFonts(const char* command, const CommandContext& context, const std::vector<std::string>& fonts) {
    if (!context.verbose || fonts.empty()) return;
    std::string list;
    for (const std::string& font : fonts) list += (list.empty() ? "" : ", ") + font;
    std::fprintf(stderr, "tavo %s: texts are drawn with %s\n", command, printable(list).c_str());
}

void printWarnings(const char* command, const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) commandWarning(command, warning);
}

InterruptGuard::InterruptGuard() {
    // Cleared before the handlers go in: a value left from earlier would stop the command at once,
    // and clearing afterwards could wipe out a signal that had just arrived.
    engine::interruptFlag().store(false);
    // Zeroed flags leave out SA_RESTART, so a signal can break a blocking system call with EINTR.
    // The handler also stays installed, and a second Ctrl-C just sets the flag again.
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &sPreviousInt);
    sigaction(SIGTERM, &action, &sPreviousTerm);
}

InterruptGuard::~InterruptGuard() {
    // The flag itself is not reset, so a command can still ask after the guard is gone whether it
    // was interrupted.
    sigaction(SIGINT, &sPreviousInt, nullptr);
    sigaction(SIGTERM, &sPreviousTerm, nullptr);
}

const std::atomic<bool>& InterruptGuard::flag() const { return engine::interruptFlag(); }
