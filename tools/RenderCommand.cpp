
#include <atomic>
#include <cstdio>

#include "Command.h"
#include "FilmCommandSupport.h"
#include "render/FilmRender.h"

namespace {

const char* const kUsage =
    "STORY.json -o FILM.mp4 [--size WxH] [--fps N] [--crf N] [--preset NAME] [--threads N]\n"
    "      [--from MS] [--to MS] [--no-title] [--no-tail] [--audio merge|live] [--frames DIR]\n"
    "      [--still MS -o SHOT.png] [--yuv OUT.yuv] [--pcm OUT.pcm] [--quiet | --progress bar|lines|json]\n"
    "      [--timings]";

int runRender(const std::vector<std::string>& args) {
    RenderOptions options;
    ProgressChoice progress;
    std::string output;
    bool stillAsked = false;
    bool timings = false;
    ArgReader reader("render", args);
    while (reader.more()) {
        const std::string arg = reader.next();
        if (arg == "-o") {
            output = reader.value(arg);
        } else if (arg == "--size") {
            reader.size(arg, options.width, options.height);
        } else if (arg == "--fps") {
            options.fps = int(reader.integer(arg, 1, 240));
        } else if (arg == "--crf") {
            options.crf = int(reader.integer(arg, 0, 51));
        } else if (arg == "--preset") {
            options.preset = reader.value(arg);
        } else if (arg == "--threads") {
            options.threads = int(reader.integer(arg, 0, 64));
        } else if (arg == "--from") {
            options.fromMs = reader.integer(arg, 0, 24 * 3600 * 1000);
        } else if (arg == "--to") {
            options.toMs = reader.integer(arg, 0, 24 * 3600 * 1000);
        } else if (arg == "--no-title") {
            options.noTitle = true;
        } else if (arg == "--no-tail") {
            options.noTail = true;
        } else if (arg == "--audio") {
            const std::string mode = reader.value(arg);
            if (mode == "merge") options.audio = FilmAudio::Merge;
            else if (mode == "live") options.audio = FilmAudio::Live;
            else reader.bad("--audio takes merge or live, not '" + mode + "'");
        } else if (arg == "--frames") {
            options.framesDir = reader.value(arg);
        } else if (arg == "--still") {
            options.stillMs = reader.integer(arg, 0, 24 * 3600 * 1000);
            stillAsked = true;
        } else if (arg == "--yuv") {
            options.yuvPath = reader.value(arg);
        } else if (arg == "--pcm") {
            options.pcmPath = reader.value(arg);
        } else if (arg == "--timings") {
            timings = true;
        } else if (!progress.take(arg, reader)) {
            reader.positional(arg, options.storyPath);
        }
    }
    if (reader.failed()) return reader.usageError(kUsage);
    if (options.storyPath.empty()) return commandError("render", EXIT_USAGE, "no story given\nusage: tavo render " + std::string(kUsage));
    if (options.toMs >= 0 && options.toMs <= options.fromMs) {
        return commandError("render", EXIT_USAGE, "--to must be after --from");
    }
    if (stillAsked) {
        if (output.empty()) return commandError("render", EXIT_USAGE, "--still needs -o SHOT.png");
        options.stillPath = output;
    } else {
        options.filmPath = output;
    }
    if (output.empty() && options.framesDir.empty() && options.yuvPath.empty() && options.pcmPath.empty()) {
        return commandError("render", EXIT_USAGE, "nothing to write: give -o FILM.mp4, --frames, --yuv or --pcm");
    }

    const InterruptGuard interrupt;
    RenderProgress reporter(progress.style(), stderr, options.fps);
    const RenderResult result = renderFilm(options, reporter, interrupt.flag());
    for (const std::string& warning : result.warnings) std::fprintf(stderr, "tavo render: WARNING: %s\n", warning.c_str());
    if (result.status != 0) return commandError("render", result.status, result.error);
    if (timings) {
        const RenderTimings& t = result.timings;
        std::fprintf(stderr,
                     "tavo render: %lld frames (%lld drawn) in %.3f s: draw %.3f s, read-back %.3f s, "
                     "conversion %.3f s, encode %.3f s, audio %.3f s\n",
                     result.frames, result.framesDrawn, t.total, t.draw, t.readBack, t.convert, t.encode, t.audio);
    }
    return EXIT_OK;
}

const TavoCommandRegistration kRender({"render", kUsage,
                                       "render a story headless to an MP4 film (or PNG frames, a still, raw YUV/PCM)",
                                       runRender});

}  // namespace
