// tavo join: range films and the film's sound into one film, by stream copy.

#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "Command.h"
#include "OutputFile.h"
#include "render/FilmJoin.h"

namespace {

const char* const kName = "join";

const char* const kDetails =
    "  RANGE.mp4 ...     films of consecutive frame ranges (tavo render --frame-range), in order\n"
    "  --sound OUT.m4a   the film's sound (tavo render --sound-only)\n"
    "  -o FILM.mp4       the joined film (.mp4, .m4v, .mov or .mkv; - for the standard output)\n"
    "The ranges must cover the film from its first frame to its last, with one size, rate and\n"
    "settings. Nothing is encoded again: the film is what a whole render would have made.\n";

// Settles what can be judged from the arguments before opening the output, so a usage error leaves
// nothing on disk. After open, an early return drops the temporary file through OutputFile's
// destructor, and the film appears under its own name only at commit.
int runJoin(const std::vector<std::string>& args, const CommandContext&) {
    CommandArgs parsed(kName, {{"--sound", true}, {"-o", true}});
    if (const int status = parsed.parse(args)) return status;
    const std::vector<std::string>& ranges = parsed.operands();
    const std::string sound = parsed.value("--sound");
    const std::string film = parsed.value("-o");
    if (ranges.empty()) return usageError(kName, "expected the range films to join");
    if (sound.empty()) return usageError(kName, "--sound OUT.m4a is needed: range films have no sound");
    if (film.empty()) return usageError(kName, "-o FILM.mp4 is needed");
    FilmContainer container;
    // The container has to come from the film's name here, because the muxer is handed the
    // temporary path, which ends in random characters and not in an extension.
    if (!filmContainerFor(film, container))
        return usageError(kName, "cannot tell the format of " + film + ": use " + filmExtensions());
    std::vector<std::string> inputs = ranges;
    inputs.push_back(sound);
    // The sound is checked along with the ranges. Files are compared by identity, so a link or
    // another spelling of an input is found too.
    const std::string overwritten = inputSameAs(inputs, film);
    if (!overwritten.empty()) return usageError(kName, "the film would overwrite " + overwritten);

    OutputFile output;
    std::string error;
    if (!output.open(film, error)) return commandError(kName, EXIT_FAILED, error);
    // The muxer's notes are not the user's business; errors still show.
    av_log_set_level(AV_LOG_ERROR);
    FilmJoinResult result = joinFilmRanges(ranges, sound, output.path(), container);
    if (!result.ok) {
        // The temporary name means nothing to the user: say the film's own.
        const std::string& temporary = output.path();
        // Replaces each occurrence, since a message may quote the path more than once. The
        // reference into output stays good because commit and discard have not run yet.
        for (size_t at; (at = result.error.find(temporary)) != std::string::npos;)
            result.error.replace(at, temporary.size(), film);
        return commandError(kName, EXIT_FAILED, result.error);
    }
    // For "-" or a pipe this is where the bytes are sent, so a reader that has gone away shows up
    // as an error here.
    if (!output.commit(error)) return commandError(kName, EXIT_FAILED, error);
    return EXIT_OK;
}

const TavoCommandRegistration kJoin({kName, "RANGE.mp4... --sound OUT.m4a -o FILM.mp4",
                                     "join films of frame ranges and the film's sound into one film", runJoin});
const TavoCommandDetails kJoinDetails(kName, kDetails);

}  // namespace
