// tavo preview: one web page that shows a story's timeline, frames, sound and warnings.

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "Command.h"
#include "FilmCommandSupport.h"
#include "OutputFile.h"
#include "model/ScenarioDataSource.h"
#include "render/Preview.h"

namespace {

const char* const kName = "preview";
const char* const kUsage =
    "STORY.json -o PAGE.html [--film FILM.mp4] [--fps N] [--no-title] [--no-tail] [--allow-partial] "
    "[--quiet | --progress bar|lines|json]";

// Writes text to path in binary mode, so line ends are stored just as they are in text. The page
// counts as written only once the file has also closed without error; on false, error holds path
// and the system's reason.
bool writeWhole(const std::string& path, const std::string& text, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + reasonFor(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Kept before fclose, which may set errno itself and would hide why the write fell short.
    const int writeErrno = errno;
    // fclose runs whatever fwrite did, so the handle is released on both paths. A full disk may
    // show only here, when buffered bytes are flushed: then written is true and errno is the one
    // fclose set; otherwise the saved value is the reason.
    if (std::fclose(file) != 0 || !written) {
        error = "cannot write " + path + ": " + reasonFor(written ? errno : writeErrno);
        return false;
    }
    return true;
}

int runPreview(const std::vector<std::string>& rawArgs, const CommandContext& context) {
    CommandArgs args(kName, {{"-o", true}, {"--film", true}, {"--fps", true}, {"--no-title", false},
                             {"--no-tail", false}, {"--quiet", false}, {"--progress", true},
                             {"--allow-partial", false}});
    if (const int status = args.parse(rawArgs)) return status;
    PreviewOptions options;
    ProgressStyle style = ProgressStyle::Lines;
    if (!storyOperand(kName, args, options.storyPath) || !integerOption(kName, args, "--fps", 1, 240, options.fps) ||
        !progressOption(kName, args, style)) {
        return EXIT_USAGE;
    }
    options.pagePath = args.value("-o");
    options.filmPath = args.value("--film");
    options.noTitle = args.has("--no-title");
    options.noTail = args.has("--no-tail");
    if (options.pagePath.empty()) return usageError(kName, "no page given: -o PAGE.html");
    options.allowPartial = args.has("--allow-partial");
    // Read once: the files it names are inputs here, and the page and its render show it.
    options.story = ScenarioDataSource::readStory(options.storyPath, "", options.noTitle, options.noTail);
    std::vector<RoleFile> inputs = storyInputFiles(*options.story, options.storyPath);
    // The film is only linked, yet it counts as an input so that -o cannot name the same file and
    // replace it with the page.
    if (!options.filmPath.empty()) inputs.push_back({"the film", options.filmPath});
    if (!outputsAreSafe(kName, {{"the page", options.pagePath}}, inputs)) return EXIT_USAGE;
    if (!options.filmPath.empty() && !std::filesystem::exists(options.filmPath))
        commandWarning(kName, "the film " + options.filmPath + " does not exist (yet); the page links it anyway");

    // Opened after the usage checks, so a refused command makes no temporary file. From here on a
    // plain return is enough to clean up: the destructor removes what was not committed.
    OutputFile page;
    std::string error;
    if (!page.open(options.pagePath, error)) return commandError(kName, EXIT_FAILED, error);

    tellInputs(kName, context, inputs);
    const InterruptGuard interrupt;
    RenderProgress reporter(style, stderr, options.fps);
    // options.pagePath still holds the user's name here, not the temporary one: the link to the
    // film has to be relative to where the page will end up.
    const PreviewResult result = buildPreview(options, reporter, interrupt.flag());
    if (result.status != 0) return commandError(kName, result.status, result.error);
    // The warnings about the story as a whole come first, then the findings in item order.
    std::vector<std::string> warnings = result.model.storyWarnings;
    for (const PreviewItem& item : result.model.items) {
        for (const PreviewItem::Finding& finding : item.findings)
            warnings.push_back(finding.text);
    }
    printWarnings(kName, warnings);
    // The || keeps the order: commit runs only when the page was written and closed, so a page cut
    // short does not replace an earlier one.
    if (!writeWhole(page.path(), previewHtml(result.model), error) || !page.commit(error))
        return commandError(kName, EXIT_FAILED, error);
    return EXIT_OK;
}

// runPreview is local to this file, so this object is how the rest of the program gets at it.
const TavoCommandRegistration kPreview({kName, kUsage,
                                        "write one self-contained web page showing a story's timeline, frames, "
                                        "sound and warnings",
                                        runPreview});
const TavoCommandDetails kPreviewDetails(
    kName,
    "  -o PAGE.html      the page (HTML with inline SVG, CSS and script; pictures as data URIs)\n"
    "  --film FILM.mp4   link this film (by its path relative to the page); playing it moves\n"
    "                    a cursor over the timeline\n"
    "  --fps N           the frame rate the story is rendered at for the thumbnails (30)\n"
    "  --no-title --no-tail  leave out the title card or the credits\n"
    "  --quiet | --progress bar|lines|json   the render's progress on standard error\n"
    "  --allow-partial   show what was read of a story whose lists were cut short (a warning)\n"
    "The story is parsed as `tavo check` does and rendered once, headless: the page shows one\n"
    "lane per layer with a bar per item (hover for the values the parser read), scene markers\n"
    "and camera cuts, the film's end, a 240 x 135 frame at every item's start, the merged\n"
    "sound track with the voices and effects marked, and the warnings beside their items.\n"
    "Exit 1 for a rejected story, a list cut short (without --allow-partial) or a failed render.\n");

}  // namespace
