#include <cstdio>

#include "Command.h"
#include "FilmCommandSupport.h"
#include "render/FilmRender.h"

namespace {

const char* const kUsage =
    "STORY.json -o FILM.mp4 [--size WxH] [--crf N] [--preset NAME] [--threads N] [--no-title] [--no-tail]\n"
    "      [--quiet | --progress bar|lines|json]";

int runRecord(const std::vector<std::string>& args) {
    RecordOptions options;
    ProgressChoice progress;
    ArgReader reader("record", args);
    while (reader.more()) {
        const std::string arg = reader.next();
        if (arg == "-o") options.filmPath = reader.value(arg);
        else if (arg == "--size") reader.size(arg, options.width, options.height);
        else if (arg == "--crf") options.crf = int(reader.integer(arg, 0, 51));
        else if (arg == "--preset") options.preset = reader.value(arg);
        else if (arg == "--threads") options.threads = int(reader.integer(arg, 0, 64));
        else if (arg == "--no-title") options.noTitle = true;
        else if (arg == "--no-tail") options.noTail = true;
        else if (!progress.take(arg, reader)) reader.positional(arg, options.storyPath);
    }
    if (reader.failed()) return reader.usageError(kUsage);
    if (options.storyPath.empty() || options.filmPath.empty()) {
        return commandError("record", EXIT_USAGE, "a story and -o FILM.mp4 are needed\nusage: tavo record " + std::string(kUsage));
    }
    const InterruptGuard interrupt;
    RenderProgress reporter(progress.style(), stderr, 1000, "ms");
    const RenderResult result = recordFilm(options, reporter, interrupt.flag());
    for (const std::string& warning : result.warnings) std::fprintf(stderr, "tavo record: WARNING: %s\n", warning.c_str());
    if (result.status != 0) return commandError("record", result.status, result.error);
    return EXIT_OK;
}

const TavoCommandRegistration kRecord({"record", kUsage,
                                       "record a story in real time the way a host does (frames pulled, audio merged) to MP4",
                                       runRecord});

}  // namespace
