// tavo check: reads a scenario as the player would and explains what it found.

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "Command.h"
#include "OutputFile.h"
#include "model/ScenarioDataSource.h"
#include "model/StoryFindings.h"

namespace {

// The registration, the help text, the argument parser and the messages all use this name.
// usageError finds the usage line by it, so they must agree.
const char* kName = "check";


// The title card's and the credits' labels, in the document's keys.
std::vector<std::pair<const char*, std::string>> labelsOf(const ParsedStory& story) {
    const StoryLabels& labels = story.labels;
    // A vector keeps this order in both the text listing and the JSON object. The strings are
    // copies, so the result does not depend on the story's lifetime.
    return {{"director", labels.director}, {"writer", labels.writer}, {"publisher", labels.publisher},
            {"actor", labels.actor},       {"voice", labels.voice},   {"no_voice", labels.noVoice}};
}

// Writes the plain text form to standard output. Strings that come from the document go through
// printable, since they may hold control characters.
void printListing(const ParsedStory& story) {
    std::printf("version: %s\n", printable(story.version).c_str());
    std::printf("design size: %d x %d\n", story.designWidth, story.designHeight);
    // All six labels are printed in either case; labelsGiven only decides which origin is named.
    std::printf("labels (%s):", story.labelsGiven.empty() ? "the defaults" : "from the document");
    for (const auto& [key, text] : labelsOf(story)) std::printf(" %s \"%s\"", key, printable(text).c_str());
    std::printf("\n");
    std::printf("sound tracks: %zu\n", story.tracks.size());
    for (const StoryEntry& track : story.tracks) {
        // Printed from the float: a percentage near INT_MAX does not fit an int again.
        std::printf("  %-6s start %lld duration %lld volume %.0f source %s\n", track.kindName(), track.startMs(),
                    static_cast<long long>(track.args.duration), static_cast<double>(track.params.volume) * 100.0,
                    printable(track.args.source).c_str());
    }
    std::printf("timeline items: %zu\n", story.items.size());
    for (const StoryEntry& item : story.items) {
        std::printf("  %-9s id %d scene %d camera %d start %lld end %lld source %s\n", item.kindName(), item.args.id,
                    item.args.sceneId, item.args.cameraId, item.startMs(), item.endMs(),
                    printable(item.args.source).c_str());
    }
    std::printf("duration: %lld ms\n", story.durationMs());
    // The credits start with the last element read, whatever is still playing then.
    for (const StoryEntry& credits : story.items) {
        // Place 0 marks the entries that the player adds, as places in the document count from 1.
        // This picks out the added credits and not a tail item written in the document; without
        // such an entry no credits line is printed.
        if (credits.sceneMarker || credits.kind != NodeKind::Tail || credits.place != 0) continue;
        std::string covered;
        for (const StoryEntry& item : story.items) {
            // Cameras show nothing themselves, and the added entries are not document items that
            // could be covered.
            if (item.place == 0 || item.sceneMarker || item.kind == NodeKind::Camera) continue;
            // Items that only touch the credits do not overlap them. With credits from 10000 to
            // 15000, an item from 8000 to 10000 is skipped, while one ending at 10001 is listed.
            if (item.endMs() <= credits.startMs() || item.startMs() >= credits.endMs()) continue;
            covered += (covered.empty() ? "" : ", ") + std::string(item.kindName()) + " " + std::to_string(item.args.id);
        }
        std::printf("credits: start at %lld ms (the start of the last element) and cover %s\n", credits.startMs(),
                    covered.empty() ? "nothing" : covered.c_str());
    }
}

using JsonWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

void writeString(JsonWriter& json, const char* key, const std::string& value) {
    json.Key(key);
    // The explicit length keeps text after an embedded NUL. The writer does the JSON escaping, so
    // values are passed as they are and not through printable, which would change them.
    json.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

void writeStrings(JsonWriter& json, const char* key, const std::vector<std::string>& values) {
    json.Key(key);
    json.StartArray();
    for (const auto& value : values) json.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    json.EndArray();
}

// Builds the whole object in memory and prints it once at the end. The keys depend on the outcome:
// a rejected document has its reason but no listing, and an accepted one the reverse. story may be
// null, for a file that could not be opened.
void printJson(const std::string& documentPath, const ParsedStory* story, const ScenarioParseResult& result,
               const std::vector<StoryFinding>& findings) {
    rapidjson::StringBuffer buffer;
    JsonWriter json(buffer);
    json.StartObject();
    writeString(json, "document", documentPath);
    json.Key("accepted");
    json.Bool(result.accepted);
    if (!result.accepted) {
        writeString(json, "rejection", result.rejection);
        // Line numbers above 0 mean that the JSON itself did not parse. A document rejected for
        // another reason carries only the rejection text.
        if (result.syntaxLine > 0) {
            json.Key("syntax_error");
            json.StartObject();
            json.Key("line");
            json.Int(result.syntaxLine);
            json.Key("column");
            json.Int(result.syntaxColumn);
            writeString(json, "message", result.syntaxMessage);
            json.EndObject();
        }
    }
    // A rejected document can still come with a story object, so both conditions are needed before
    // its fields are listed.
    if (story && result.accepted) {
        writeString(json, "version", story->version);
        json.Key("design_width");
        json.Int(story->designWidth);
        json.Key("design_height");
        json.Int(story->designHeight);
        json.Key("labels");
        json.StartObject();
        for (const auto& [key, text] : labelsOf(*story)) writeString(json, key, text);
        json.EndObject();
        writeStrings(json, "labels_given", story->labelsGiven);
        json.Key("sound_tracks");
        json.StartArray();
        for (const StoryEntry& track : story->tracks) {
            json.StartObject();
            writeString(json, "kind", track.kindName());
            json.Key("start");
            json.Int64(track.startMs());
            json.Key("duration");
            json.Int64(track.args.duration);
            json.Key("volume");
            // The same percentage as in the text listing but not rounded: a float of 0.1 comes out
            // as about 10.00000015, where the listing prints 10.
            json.Double(static_cast<double>(track.params.volume) * 100.0);
            writeString(json, "source", track.args.source);
            json.EndObject();
        }
        json.EndArray();
        json.Key("timeline_items");
        json.StartArray();
        for (const StoryEntry& item : story->items) {
            json.StartObject();
            writeString(json, "kind", item.kindName());
            json.Key("id");
            json.Int(item.args.id);
            json.Key("scene");
            json.Int(item.args.sceneId);
            json.Key("camera");
            json.Int(item.args.cameraId);
            json.Key("start");
            json.Int64(item.startMs());
            json.Key("end");
            json.Int64(item.endMs());
            writeString(json, "source", item.args.source);
            json.EndObject();
        }
        json.EndArray();
        json.Key("duration");
        json.Int64(story->durationMs());
        json.Key("lists_cut_short");
        json.StartArray();
        // One entry for each list whose reading stopped early, with the key that stopped it and
        // how many elements were left unread.
        for (const auto& cut : result.cuts) {
            json.StartObject();
            writeString(json, "list", cut.list);
            json.Key("index");
            json.Uint64(cut.index);
            json.Key("not_read");
            json.Uint64(cut.notRead);
            writeString(json, "key", cut.key);
            writeString(json, "problem", cut.wrongType ? "wrong type" : "missing");
            json.EndObject();
        }
        json.EndArray();
    }
    // Both arrays are written on every path, empty if need be, so a reader of the JSON can rely on
    // the two keys.
    writeStrings(json, "warnings", findingTexts(findings, FindingSeverity::Warning));
    writeStrings(json, "errors", findingTexts(findings, FindingSeverity::Error));
    json.EndObject();
    std::printf("%s\n", buffer.GetString());
}

// Probes the file, parses it, collects the findings, prints the listing or the JSON, and then
// reports the findings. Results go to standard output and messages to standard error, so the
// output of --json can be parsed even when there are warnings.
int runCheck(const std::vector<std::string>& args, const CommandContext&) {
    CommandArgs parsed(kName, {{"--json", false}});
    // A status other than 0 means that parse has already printed the usage error, so it is just
    // passed on.
    if (const int status = parsed.parse(args)) return status;
    if (parsed.operands().size() != 1) return usageError(kName, "expected one SCENARIO.json");
    const std::string& path = parsed.operands()[0];
    const bool asJson = parsed.has("--json");

    ScenarioParseResult unread;
    // A folder opens for reading too; only reading it fails.
    struct stat info {};
    // When stat itself fails this stays 0, and fopen below supplies the reason, such as a missing
    // file.
    const int openError = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? EISDIR : 0;
    // The stream is opened only to learn whether and why opening fails; readStory then opens the
    // document by its path.
    if (FILE* probe = openError ? nullptr : std::fopen(path.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        unread.rejection = "cannot read " + path + ": " + reasonFor(openError ? openError : errno);
        unread.unreadable = true;
        // With --json a failure is reported twice: as an object on standard output and as a
        // message on standard error.
        if (asJson) printJson(path, nullptr, unread, {});
        return commandError(kName, EXIT_FAILED, unread.rejection);
    }

    const std::shared_ptr<const ParsedStory> story = ScenarioDataSource::readStory(path, "", false, false);
    // A reference into the story, which therefore has to stay alive until the end of the function.
    const ScenarioParseResult& result = story->result;
    // Collected before the accepted check because the JSON of a rejected document includes the
    // findings too.
    const std::vector<StoryFinding> findings = findStoryFindings(*story);
    if (!result.accepted) {
        if (asJson) printJson(path, story.get(), result, findings);
        return commandError(kName, EXIT_FAILED, "rejected " + path + ": " + result.rejection);
    }
    if (asJson) {
        printJson(path, story.get(), result, findings);
    } else {
        printListing(*story);
    }
    // The listing is already out at this point, so a document with a list cut short still shows
    // what was read and then exits with 1. Warnings alone leave the status at 0.
    const std::vector<std::string> errors = findingTexts(findings, FindingSeverity::Error);
    for (const auto& warning : findingTexts(findings, FindingSeverity::Warning)) commandWarning(kName, warning);
    for (const auto& error : errors) commandError(kName, EXIT_FAILED, error);
    return errors.empty() ? EXIT_OK : EXIT_FAILED;
}

// Constructing this object adds the command to the registry during static initialization; nothing
// needs to refer to it afterwards. The usage text has to be kept in step with the options that
// runCheck declares.
const TavoCommandRegistration kCheck({kName, "[--json] SCENARIO.json",
                                      "parse a scenario and list its sound tracks and timeline items", runCheck});
// Stored under the command's name, where a second entry with the same name would replace this one.
const TavoCommandDetails kCheckDetails(
    kName,
    "  --json            print the listing, warnings and errors as one JSON object\n"
    "Lists the version and design size, the title card's and credits' labels, the sound tracks,\n"
    "the timeline items in play order (with the title card and credits the player adds), the\n"
    "film's duration, and where the credits start and what they cover. Each finding names the\n"
    "item by kind, 1-based place, id and line (\"picture 4 (id 104, line 24)\"). Warnings:\n"
    "values of the wrong type (ignored), keys the format does not have (with the closest one),\n"
    "sources that exist neither beside the document nor in the working directory, ids that the\n"
    "title card (1) or the credits (2) also use, and what a viewer never sees or hears: items\n"
    "and sounds after the film's end, types and text kinds that show nothing, a camera of\n"
    "scale 0, texts and clips under the credits, a title card without a camera item, music\n"
    "shorter than the film or than its own duration (both lengths given).\n"
    "Exit 1 for a rejected document (with the reason: a JSON syntax error's line and column) and\n"
    "for a list whose reading stopped early (the elements from there on are not in the film).\n");

}  // namespace
