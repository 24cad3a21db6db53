/*
 * Renders a story without a window to a film, raw picture and sound files or numbered frames, or
 * to a single still or sound track. The options are checked against each other first, then the
 * wanted outputs against the files the story names, and only then are temporary files opened.
 * Their names replace the file paths in the options, so renderFilm writes there and can find the
 * user's names in shownNames. After a successful render the sizes are taken, the files are
 * committed together, and the summary is printed unless progress is quiet.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "Command.h"
#include "FilmCommandSupport.h"
#include "OutputFile.h"
#include "model/ScenarioDataSource.h"
#include "TavoInterface.h"
#include "render/FilmRender.h"

namespace {

const char* const kName = "render";

// True when name ends in extension. Only name is lowered, so extension must be passed in lower
// case: SHOT.PNG against .png compares the last four of eight characters and matches. A name
// shorter than the extension is refused first, since the subtraction below would wrap around.
bool hasExtension(const std::string& name, const char* extension) {
    const size_t length = std::strlen(extension);
    if (name.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        // tolower is undefined for negative values, which a plain char outside ASCII may be; hence
        // the cast.
        if (std::tolower(static_cast<unsigned char>(name[name.size() - length + i])) != extension[i]) return false;
    }
    return true;
}
// 24 hours, 86 400 000 ms. It also bounds the numbers of --frame-range, which are frames: even at
// 240 frames a second a day has only 20 736 000 of them, so the bound does not get in the way
// there.
constexpr long long kLongestFilmMs = 24LL * 3600 * 1000;

const char* const kDetails =
    "  -o FILM.mp4       the film, H.264 + AAC: .mp4, .m4v or .mov (index at the front), .mkv (Matroska);\n"
    "                    - for fragmented MP4 on standard output; with --still, the PNG\n"
    "  --size WxH        surface size, both even (960x540)\n"
    "  --fps N           frames a second (30)\n"
    "  --crf N --preset NAME --threads N   libx264's quality (20), speed (veryfast), threads (0: its choice);\n"
    "                    --threads also bounds the threads decoding the sounds\n"
    "  --cfr             encode every frame (a constant frame rate); by default a picture that\n"
    "                    repeats the one before lengthens it, encoded again once a second\n"
    "  --from MS --to MS keep only that span of the film (it is still played from 0)\n"
    "  --frame-range FIRST:END   only frames FIRST to END-1, pictures alone (H.264), for tavo join\n"
    "  --sound-only OUT.m4a      only the film's sound (AAC, as the film carries it); nothing is drawn\n"
    "  --no-title --no-tail   leave out the title card, the credits\n"
    "  --audio merge|live     the host's merged track (mono, default) or the engine's own mix (stereo)\n"
    "  --frames DIR      a PNG of every frame kept, named by frame number\n"
    "  --still MS        only the frame shown at MS\n"
    "  --yuv OUT.yuv --pcm OUT.pcm   raw I420 frames, raw 16-bit 44 100 Hz sound\n"
    "  --quiet | --progress bar|lines|json   progress on standard error\n"
    "  --fonts DIR       draw texts with the fonts of DIR first, ahead of the library's own\n"
    "  --timings         print how long drawing, read-back, conversion, encoding and sound took\n"
    "  --allow-partial   film what was read of a story whose lists were cut short (a warning)\n"
    "Exit 130 when interrupted (Ctrl-C); nothing partial is left.\n";

int runRender(const std::vector<std::string>& rawArgs, const CommandContext& context) {
    CommandArgs args(kName, {{"-o", true}, {"--size", true}, {"--fps", true}, {"--crf", true}, {"--preset", true},
                             {"--threads", true}, {"--from", true}, {"--to", true}, {"--no-title", false},
                             {"--no-tail", false}, {"--audio", true}, {"--frames", true}, {"--still", true},
                             {"--yuv", true}, {"--pcm", true}, {"--quiet", false}, {"--progress", true},
                             {"--timings", false}, {"--fonts", true}, {"--allow-partial", false},
                             {"--frame-range", true}, {"--sound-only", true}, {"--cfr", false}});
    if (const int status = args.parse(rawArgs)) return status;
    RenderOptions options;
    ProgressStyle style = ProgressStyle::Lines;
    // The lower bound 0 for --to and --still keeps negative values free to mean that the option
    // was not given, which the tests on toMs and stillMs below rely on.
    if (!storyOperand(kName, args, options.storyPath) || !sizeOption(kName, args, options.width, options.height) ||
        !integerOption(kName, args, "--fps", 1, 240, options.fps) ||
        !integerOption(kName, args, "--crf", 0, 51, options.crf) ||
        !integerOption(kName, args, "--threads", 0, 64, options.threads) ||
        !integerOption(kName, args, "--from", 0LL, kLongestFilmMs, options.fromMs) ||
        !integerOption(kName, args, "--to", 0LL, kLongestFilmMs, options.toMs) ||
        !integerOption(kName, args, "--still", 0LL, kLongestFilmMs, options.stillMs) ||
        !progressOption(kName, args, style)) {
        return EXIT_USAGE;
    }
    if (args.has("--preset")) options.preset = args.value("--preset");
    options.noTitle = args.has("--no-title");
    options.noTail = args.has("--no-tail");
    options.everyFrame = args.has("--cfr");
    options.framesDir = args.value("--frames");
    options.yuvPath = args.value("--yuv");
    options.pcmPath = args.value("--pcm");
    const std::string audio = args.value("--audio");
    if (audio == "live") options.audio = FilmAudio::Live;
    else if (!audio.empty() && audio != "merge") return usageError(kName, "--audio takes merge or live, not '" + audio + "'");
    if (options.toMs >= 0 && options.toMs <= options.fromMs) return usageError(kName, "--to must be after --from");
    // END is exclusive: 100:200 splits at the colon into 100 and 200 and stands for the 100 frames
    // 100 to 199. 5:5 is refused, since it would keep none. Neighbouring parts can thus use one
    // number as END and FIRST without sharing a frame.
    if (args.has("--frame-range")) {
        if (args.has("--from") || args.has("--to") || args.has("--still"))
            return usageError(kName, "--frame-range keeps its own frames: not with --from, --to or --still");
        const std::string range = args.value("--frame-range");
        const auto colon = range.find(':');
        if (colon == std::string::npos ||
            !parseInteger(range.substr(0, colon), 0, kLongestFilmMs, options.rangeFirst) ||
            !parseInteger(range.substr(colon + 1), 1, kLongestFilmMs, options.rangeEnd) ||
            options.rangeEnd <= options.rangeFirst) {
            return usageError(kName, "--frame-range takes FIRST:END, whole frame numbers with END after FIRST, not '" +
                                         range + "'");
        }
    }
    options.soundPath = args.value("--sound-only");
    // The track is made without drawing, so the options that need pictures are refused; --pcm is
    // sound too and is let through.
    if (args.has("--sound-only")) {
        if (args.has("-o") || args.has("--frames") || args.has("--yuv") || args.has("--still") ||
            args.has("--frame-range"))
            return usageError(kName, "--sound-only writes the sound alone: not with -o, --frames, --yuv, --still "
                                     "or --frame-range");
        if (audio == "live") return usageError(kName, "--sound-only is the merged track: not with --audio live");
    }
    const std::string output = args.value("-o");
    options.allowPartial = args.has("--allow-partial");
    if (args.has("--still")) {
        if (output.empty()) return usageError(kName, "--still needs -o SHOT.png");
        // The still is all such a render makes: the other outputs would be left empty.
        if (!options.framesDir.empty() || !options.yuvPath.empty() || !options.pcmPath.empty())
            return usageError(kName, "--still writes one picture, not --frames, --yuv or --pcm");
        // -o names the picture now; filmPath stays empty, which keeps a film from being opened and
        // its format from being checked below.
        options.stillPath = output;
    } else {
        options.filmPath = output;
    }
    if (output.empty() && options.framesDir.empty() && options.yuvPath.empty() && options.pcmPath.empty() &&
        options.soundPath.empty()) {
        return usageError(kName, "nothing to write: give -o FILM.mp4, --frames, --yuv or --pcm");
    }
    // Nothing is written over the story, the files it names, or another output.
    std::vector<RoleFile> outputs;
    // Runs while the options still hold the user's names; once the temporary ones are put in, a
    // comparison with the inputs would find nothing.
    for (const auto& [role, path] : {std::pair{"the film", options.filmPath}, std::pair{"the still", options.stillPath},
                                     std::pair{"the YUV", options.yuvPath}, std::pair{"the PCM", options.pcmPath},
                                     std::pair{"the sound", options.soundPath}}) {
        if (!path.empty()) outputs.push_back({role, path});
    }
    // The flag says the path is a folder to be filled, not a file. It gets no OutputFile below:
    // renderFilm receives framesDir as given.
    if (!options.framesDir.empty()) outputs.push_back({"the frames", options.framesDir, true});
    // Read once: the files it names are inputs here, and the render plays it.
    options.story = ScenarioDataSource::readStory(options.storyPath, "", options.noTitle, options.noTail);
    const std::vector<RoleFile> inputs = storyInputFiles(*options.story, options.storyPath);
    if (!outputsAreSafe(kName, outputs, inputs)) return EXIT_USAGE;
    if (!options.stillPath.empty() && !hasExtension(output, ".png"))
        return usageError(kName, "--still writes PNG: name the picture .png, not " + output);
    if (!options.filmPath.empty() && !filmContainerFor(output, options.container))
        return usageError(kName, "cannot tell the format of " + output + ": use " + filmExtensions());
    if (!options.soundPath.empty() && !hasExtension(options.soundPath, ".m4a"))
        return usageError(kName, "--sound-only writes AAC in M4A: name it .m4a, not " + options.soundPath);

    // Every file is written under a temporary name and put in place only when the render succeeded.
    OutputFile film, still, yuv, pcm, sound;
    std::vector<OutputFile*> opened;
    std::string error;
    // The pairs hold pointers because the elements of a braced list are const copies: through them
    // the loop opens the real objects and changes the paths inside options.
    for (auto [file, path] : {std::pair{&film, &options.filmPath}, std::pair{&still, &options.stillPath},
                              std::pair{&yuv, &options.yuvPath}, std::pair{&pcm, &options.pcmPath},
                              std::pair{&sound, &options.soundPath}}) {
        if (path->empty()) continue;
        if (!file->open(*path, error)) return commandError(kName, EXIT_FAILED, error);
        options.shownNames[file->path()] = *path;
        *path = file->path();
        opened.push_back(file);
    }

    // Done ahead of renderFilm, so that the folder's fonts are there when texts are drawn. Only a
    // negative result is a failure.
    if (args.has("--fonts") && TavoAddFontFolder(args.value("--fonts")) < 0)
        return commandError(kName, EXIT_FAILED, "cannot read the font folder " + args.value("--fonts"));

    tellInputs(kName, context, inputs);
    const InterruptGuard interrupt;
    RenderProgress reporter(style, stderr, options.fps);
    const RenderResult result = renderFilm(options, reporter, interrupt.flag());
    tellFonts(kName, context, result.fonts);
    printWarnings(kName, result.warnings);
    if (result.status != 0) return commandError(kName, result.status, result.error);
    WrittenFilm written;
    // Names and sizes are collected before the commit, which may rename the temporary files away;
    // bytes becomes the sum over the opened outputs.
    for (const OutputFile* file : opened) {
        written.names.push_back(file->target());
        written.bytes += fileBytes(file->path());
    }
    // One call for all of them: committing file by file in the order opened could leave a new film
    // beside an old PCM when the second one fails.
    if (!commitAll(opened, error)) return commandError(kName, EXIT_FAILED, error);
    // Tested before the quiet style, so --timings prints even with --quiet.
    if (args.has("--timings")) {
        const RenderTimings& t = result.timings;
        std::fprintf(stderr,
                     "tavo render: %lld frames (%lld drawn) in %.3f s: draw %.3f s, read-back %.3f s, "
                     "conversion %.3f s, encode %.3f s, audio %.3f s\n",
                     result.frames, result.framesDrawn, t.total, t.draw, t.readBack, t.convert, t.encode, t.audio);
    }
    if (style == ProgressStyle::Quiet) return EXIT_OK;
    if (options.stillMs >= 0) {
        std::fprintf(stderr, "tavo render: wrote %s (the frame at %lld ms, %d \u00d7 %d) in %.1f s\n",
                     printable(still.target()).c_str(), options.stillMs, options.width, options.height,
                     result.timings.total);
        return EXIT_OK;
    }
    // Added after the sizes were summed: the folder is named in the summary, but its pictures are
    // not counted in bytes.
    if (!options.framesDir.empty()) written.names.push_back(options.framesDir);
    // A --to past the end counts as the end. With a duration of 60 000 ms, --from 10000 --to 90000
    // gives min(90000, 60000) - 10000 = 50 000 ms; without --to, toMs is negative and the duration
    // is taken.
    const long long toMs = options.toMs < 0 ? result.durationMs : std::min(options.toMs, result.durationMs);
    written.filmMs = toMs - options.fromMs;
    written.frames = result.frames;
    written.width = options.width;
    written.height = options.height;
    written.seconds = result.timings.total;
    printFilmSummary(kName, written);
    return EXIT_OK;
}

const TavoCommandRegistration kRender({kName, "STORY.json -o FILM.mp4 [options]",
                                       "render a story headless to an MP4 film (or PNG frames, a still, raw YUV/PCM)",
                                       runRender});
const TavoCommandDetails kRenderDetails(kName, kDetails);

}  // namespace
