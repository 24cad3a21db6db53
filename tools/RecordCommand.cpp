/*
 * Turns a story into a film by playing it in real time and recording the result. Options are read
 * and checked first, then the story is loaded once and serves both the overwrite check and the
 * recording. The recording goes to a temporary file held by an OutputFile, which takes the user's
 * name only after recordFilm reports success; a return before that drops it. The summary comes
 * last, once the film is in place.
 */
#include <cstdio>

#include "Command.h"
#include "FilmCommandSupport.h"
#include "OutputFile.h"
#include "model/ScenarioDataSource.h"
#include "render/FilmRender.h"

namespace {

const char* const kName = "record";

const char* const kDetails =
    "  -o FILM.mp4       the film: frames at their play-time stamps, the merged sound\n"
    "                    (.mp4, .m4v, .mov, .mkv; - for fragmented MP4 on standard output)\n"
    "  --size WxH        the recorder's size, both even (960x540)\n"
    "  --crf N --preset NAME --threads N   libx264's quality (20), speed (veryfast), threads;\n"
    "                    --threads also bounds the threads decoding the sounds\n"
    "  --no-title --no-tail   leave out the title card, the credits\n"
    "  --quiet | --progress bar|lines|json   progress (ms of play time) on standard error\n"
    "  --allow-partial   record what was read of a story whose lists were cut short (a warning)\n"
    "Takes as long as the film. Exit 130 when interrupted (Ctrl-C); nothing partial is left.\n";

int runRecord(const std::vector<std::string>& rawArgs, const CommandContext& context) {
    CommandArgs args(kName, {{"-o", true}, {"--size", true}, {"--crf", true}, {"--preset", true}, {"--threads", true},
                             {"--no-title", false}, {"--no-tail", false}, {"--quiet", false}, {"--progress", true},
                             {"--allow-partial", false}});
    if (const int status = args.parse(rawArgs)) return status;
    RecordOptions options;
    ProgressStyle style = ProgressStyle::Lines;
    // The bounds for --crf are libx264's range for 8-bit video, where 0 is lossless.
    if (!storyOperand(kName, args, options.storyPath) || !sizeOption(kName, args, options.width, options.height) ||
        !integerOption(kName, args, "--crf", 0, 51, options.crf) ||
        !integerOption(kName, args, "--threads", 0, 64, options.threads) || !progressOption(kName, args, style)) {
        return EXIT_USAGE;
    }
    options.filmPath = args.value("-o");
    if (options.filmPath.empty()) return usageError(kName, "-o FILM.mp4 is needed");
    // Assigned only when given, so otherwise the preset that RecordOptions starts with stays.
    if (args.has("--preset")) options.preset = args.value("--preset");
    options.noTitle = args.has("--no-title");
    options.noTail = args.has("--no-tail");
    options.allowPartial = args.has("--allow-partial");
    // Read once: the files it names are inputs here, and the recording plays it.
    options.story = ScenarioDataSource::readStory(options.storyPath, "", options.noTitle, options.noTail);
    const std::vector<RoleFile> inputs = storyInputFiles(*options.story, options.storyPath);
    if (!outputsAreSafe(kName, {{"the film", options.filmPath}}, inputs)) return EXIT_USAGE;
    // Judged by the name the user gave, before filmPath is changed to the temporary one below.
    if (!filmContainerFor(options.filmPath, options.container))
        return usageError(kName, "cannot tell the format of " + options.filmPath + ": use " + filmExtensions());

    OutputFile film;  // put in place only when the recording succeeded
    std::string error;
    if (!film.open(options.filmPath, error)) return commandError(kName, EXIT_FAILED, error);
    // Filled while filmPath still holds the user's name: the next line replaces it, and this entry
    // leads from the temporary path back to a name the user knows.
    options.shownNames[film.path()] = options.filmPath;
    options.filmPath = film.path();

    tellInputs(kName, context, inputs);
    const InterruptGuard interrupt;
    // Progress counts milliseconds of play time, so a second holds 1000 units; 2500 units are 2.5
    // s of film.
    RenderProgress reporter(style, stderr, 1000, "ms");
    const RenderResult result = recordFilm(options, reporter, interrupt.flag());
    // Fonts and warnings are told before the status is looked at, so they also appear for a
    // recording that failed.
    tellFonts(kName, context, result.fonts);
    printWarnings(kName, result.warnings);
    if (result.status != 0) return commandError(kName, result.status, result.error);
    WrittenFilm written;
    written.names = {film.target()};
    // Measured before commit, which may rename the temporary file away from this path.
    written.bytes = fileBytes(film.path());
    if (!film.commit(error)) return commandError(kName, EXIT_FAILED, error);
    if (style == ProgressStyle::Quiet) return EXIT_OK;
    written.filmMs = result.durationMs;
    written.frames = result.frames;
    written.width = options.width;
    written.height = options.height;
    written.seconds = result.timings.total;
    printFilmSummary(kName, written);
    return EXIT_OK;
}

const TavoCommandRegistration kRecord({kName, "STORY.json -o FILM.mp4 [options]",
                                       "record a story in real time the way a host does (frames pulled, sound merged)",
                                       runRecord});
const TavoCommandDetails kRecordDetails(kName, kDetails);

}  // namespace
