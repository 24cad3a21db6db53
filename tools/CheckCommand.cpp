// tavo check: reads a scenario as the player would and explains what it found.

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "Command.h"
#include "OutputFile.h"
#include "common/AudioFileMsg.h"
#include "core/TavoCore.h"
#include "model/OutlineNode.h"
#include "model/ScenarioDataSource.h"
#include "model/SourcePath.h"

namespace {

const char* kName = "check";
// Ids the player gives the title card and the credits.
const int kTitleCardId = 1;
const int kCreditsId = 2;

const OutlineNode* outlineOf(const BaseNode& node) { return dynamic_cast<const OutlineNode*>(&node); }

const char* itemTypeName(const BaseNode& node) {
    if (const auto* outline = outlineOf(node)) return nodeKindName(outline->getKind());
    return node.getType() == NODE_TYPE_SCENE ? "scene" : "unknown";
}

// Items whose source names a file or a folder the player opens.
bool sourceIsAFile(const BaseNode& node) {
    const auto* outline = outlineOf(node);
    return outline && nodeKindOpensItsSource(outline->getKind());
}

bool isAddedByThePlayer(const BaseNode& node) {
    const auto* outline = outlineOf(node);
    return outline && (outline->getKind() == NodeKind::TitleCard || outline->getKind() == NodeKind::Tail);
}

// Texts may span lines; the listing keeps one item per line.
std::string oneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// What check has to say about an accepted document besides its listing.
struct Findings {
    std::vector<std::string> warnings;
    std::vector<std::string> errors;  // lists cut short: the film lost part of itself
};

Findings findingsOf(ScenarioDataSource& source, const std::string& documentPath) {
    const ScenarioParseResult& result = source.getParseResult();
    Findings findings;
    findings.warnings = result.warnings;
    for (const auto& negative : result.negatives) findings.warnings.push_back(negative.describe());
    for (const auto& cut : result.cuts) findings.errors.push_back(cut.describe());

    auto checkSource = [&](const BaseNode& node, const std::string& what) {
        if (!sourceIsAFile(node)) return;
        if (resolveSourcePath(documentPath, node.getSource()).empty())
            findings.warnings.push_back(what + ": source " + node.getSource() +
                                        " does not exist (looked beside the document and in the working directory)");
    };
    for (const auto& entry : source.getAudioData())
        checkSource(*entry.second, std::string(audioTypeName(outlineOf(*entry.second)->getParams().audioType)) +
                                       " track " + std::to_string(entry.first));
    bool hasTitleCard = false, hasCredits = false;
    for (const auto& item : source.getSpriteData()) {
        const auto* outline = outlineOf(*item);
        hasTitleCard = hasTitleCard || (outline && outline->getKind() == NodeKind::TitleCard);
        hasCredits = hasCredits || (outline && outline->getKind() == NodeKind::Tail);
    }
    for (const auto& item : source.getSpriteData()) {
        const std::string what = std::string(itemTypeName(*item)) + " " + std::to_string(item->getId());
        checkSource(*item, what);
        const auto* outline = outlineOf(*item);
        const std::string logo = outline && outline->getKind() == NodeKind::Tail ? outline->getParams().logo : "";
        if (!logo.empty() && resolveSourcePath(documentPath, logo).empty())
            findings.warnings.push_back("credits: logo " + logo +
                                        " does not exist (looked beside the document and in the working directory)");
        if (isAddedByThePlayer(*item)) continue;
        if (item->getId() == kTitleCardId && hasTitleCard)
            findings.warnings.push_back(what + ": id 1 is also the title card's; lookups by id find whichever comes first");
        if (item->getId() == kCreditsId && hasCredits)
            findings.warnings.push_back(what + ": id 2 is also the credits'; lookups by id find whichever comes first");
    }
    return findings;
}

void printListing(ScenarioDataSource& source) {
    std::printf("version: %s\n", source.getVersion().c_str());
    std::printf("design size: %d x %d\n", BaseNode::sBaseWidth.load(), BaseNode::sBaseHeight.load());
    std::printf("sound tracks: %zu\n", source.getAudioData().size());
    for (const auto& entry : source.getAudioData()) {
        const auto& track = *outlineOf(*entry.second);
        // Printed from the float: a percentage near INT_MAX does not fit an int again.
        std::printf("  %-6s start %lld duration %lld volume %.0f source %s\n",
                    audioTypeName(track.getParams().audioType), track.getStartTime(), track.getDuration(),
                    static_cast<double>(track.getParams().volume) * 100.0, oneLine(track.getSource()).c_str());
    }
    const auto& items = source.getSpriteData();
    std::printf("timeline items: %zu\n", items.size());
    for (const auto& item : items) {
        std::printf("  %-9s id %d scene %d camera %d start %lld end %lld source %s\n", itemTypeName(*item),
                    item->getId(), item->getSceneId(), item->getCameraId(), item->getStartTime(),
                    item->getEndTime(), oneLine(item->getSource()).c_str());
    }
    std::printf("duration: %lld ms\n", TavoCore::durationOf(items));
}

using JsonWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

void writeString(JsonWriter& json, const char* key, const std::string& value) {
    json.Key(key);
    json.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

void writeStrings(JsonWriter& json, const char* key, const std::vector<std::string>& values) {
    json.Key(key);
    json.StartArray();
    for (const auto& value : values) json.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    json.EndArray();
}

void printJson(const std::string& documentPath, ScenarioDataSource* source, const ScenarioParseResult& result,
               const Findings& findings) {
    rapidjson::StringBuffer buffer;
    JsonWriter json(buffer);
    json.StartObject();
    writeString(json, "document", documentPath);
    json.Key("accepted");
    json.Bool(result.accepted);
    if (!result.accepted) {
        writeString(json, "rejection", result.rejection);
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
    if (source && result.accepted) {
        writeString(json, "version", source->getVersion());
        json.Key("design_width");
        json.Int(BaseNode::sBaseWidth.load());
        json.Key("design_height");
        json.Int(BaseNode::sBaseHeight.load());
        json.Key("sound_tracks");
        json.StartArray();
        for (const auto& entry : source->getAudioData()) {
            const auto& track = *outlineOf(*entry.second);
            json.StartObject();
            writeString(json, "kind", audioTypeName(track.getParams().audioType));
            json.Key("start");
            json.Int64(track.getStartTime());
            json.Key("duration");
            json.Int64(track.getDuration());
            json.Key("volume");
            json.Double(static_cast<double>(track.getParams().volume) * 100.0);
            writeString(json, "source", track.getSource());
            json.EndObject();
        }
        json.EndArray();
        json.Key("timeline_items");
        json.StartArray();
        for (const auto& item : source->getSpriteData()) {
            json.StartObject();
            writeString(json, "kind", itemTypeName(*item));
            json.Key("id");
            json.Int(item->getId());
            json.Key("scene");
            json.Int(item->getSceneId());
            json.Key("camera");
            json.Int(item->getCameraId());
            json.Key("start");
            json.Int64(item->getStartTime());
            json.Key("end");
            json.Int64(item->getEndTime());
            writeString(json, "source", item->getSource());
            json.EndObject();
        }
        json.EndArray();
        json.Key("duration");
        json.Int64(TavoCore::durationOf(source->getSpriteData()));
        json.Key("lists_cut_short");
        json.StartArray();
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
    writeStrings(json, "warnings", findings.warnings);
    writeStrings(json, "errors", findings.errors);
    json.EndObject();
    std::printf("%s\n", buffer.GetString());
}

int runCheck(const std::vector<std::string>& args) {
    CommandArgs parsed(kName, {{"--json", false}});
    if (const int status = parsed.parse(args)) return status;
    if (parsed.operands().size() != 1) return usageError(kName, "expected one SCENARIO.json");
    const std::string& path = parsed.operands()[0];
    const bool asJson = parsed.has("--json");

    ScenarioParseResult unread;
    // A folder opens for reading too; only reading it fails.
    struct stat info {};
    const int openError = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? EISDIR : 0;
    if (FILE* probe = openError ? nullptr : std::fopen(path.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        unread.rejection = "cannot read " + path + ": " + reasonFor(openError ? openError : errno);
        unread.unreadable = true;
        if (asJson) printJson(path, nullptr, unread, {});
        return commandError(kName, EXIT_FAILED, unread.rejection);
    }

    // Every item kind is a stand-in here: the document is read, nothing is shown.
    const OutlineKinds outlineKinds;
    ScenarioDataSource source(nullptr, nullptr, nullptr);
    source.parseJsonData(path, "", false, false);
    const ScenarioParseResult& result = source.getParseResult();
    if (!result.accepted) {
        if (asJson) printJson(path, &source, result, Findings{result.warnings, {}});
        return commandError(kName, EXIT_FAILED, "rejected " + path + ": " + result.rejection);
    }
    const Findings findings = findingsOf(source, path);
    if (asJson) {
        printJson(path, &source, result, findings);
    } else {
        printListing(source);
    }
    for (const auto& warning : findings.warnings) commandWarning(kName, warning);
    for (const auto& error : findings.errors) commandError(kName, EXIT_FAILED, error);
    return findings.errors.empty() ? EXIT_OK : EXIT_FAILED;
}

const TavoCommandRegistration kCheck({kName, "[--json] SCENARIO.json",
                                      "parse a scenario and list its sound tracks and timeline items", runCheck});
const TavoCommandDetails kCheckDetails(
    kName,
    "  --json            print the listing, warnings and errors as one JSON object\n"
    "Lists the version and design size, the sound tracks, the timeline items in play order\n"
    "(with the title card and credits the player adds) and the film's duration. Warnings:\n"
    "values of the wrong type (ignored), sources that exist neither beside the document nor in\n"
    "the working directory, ids that the title card (1) or the credits (2) also use.\n"
    "Exit 1 for a rejected document (with the reason: a JSON syntax error's line and column) and\n"
    "for a list whose reading stopped early (the elements from there on are not in the film).\n");

}  // namespace
