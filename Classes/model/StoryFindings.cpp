#include "StoryFindings.h"

#include <sys/stat.h>

#include <algorithm>

#include "common/TavoLog.h"
#include "engine/render/Image.h"
#include "model/SourcePath.h"

namespace {

void findWrongTypes(const ParsedStory& story, StoryFindings& findings);
void findListCuts(const ParsedStory& story, StoryFindings& findings);
void findMissingSources(const ParsedStory& story, StoryFindings& findings);
void findSourcesNotRegularFiles(const ParsedStory& story, StoryFindings& findings);
void findIdClashes(const ParsedStory& story, StoryFindings& findings);
void findNegativeValues(const ParsedStory& story, StoryFindings& findings);
void findUndecodablePictures(const ParsedStory& story, StoryFindings& findings);

struct Finder {
    void (*find)(const ParsedStory&, StoryFindings&);
    bool forRejected;  // also run for a rejected document (on what was read before the rejection)
};

// Every kind of finding, one function each.
const Finder kFinders[] = {
    {findWrongTypes, true},
    {findListCuts, false},
    {findMissingSources, false},
    {findSourcesNotRegularFiles, false},
    {findIdClashes, false},
    {findNegativeValues, false},
    {findUndecodablePictures, false},
};

// Ids the parser gives the title card and the credits.
constexpr int kTitleCardId = 1;
constexpr int kCreditsId = 2;

const char* const kNotFoundHere = " does not exist (looked beside the document and in the working directory)";

StoryFinding findingAt(FindingKind kind, FindingAnchor::Section section, size_t index) {
    StoryFinding finding;
    finding.kind = kind;
    finding.anchor.section = section;
    finding.anchor.index = index;
    return finding;
}

// A finding about item `index` of story.items (or story.tracks), named as the listing names it.
StoryFinding aboutEntry(FindingKind kind, const ParsedStory& story, FindingAnchor::Section section, size_t index) {
    StoryFinding finding = findingAt(kind, section, index);
    const StoryEntry& entry = section == FindingAnchor::Track ? story.tracks[index] : story.items[index];
    finding.itemKind = entry.kindName();
    finding.id = entry.args.id;
    finding.place = entry.place;
    finding.line = entry.line;
    finding.where = finding.itemKind + (section == FindingAnchor::Track ? " track " : " ") + std::to_string(entry.args.id);
    return finding;
}

// A finding about element `index` of a list, with the item it built when it built one.
StoryFinding aboutElement(FindingKind kind, const ParsedStory& story, const std::string& list, size_t index) {
    StoryFinding finding = findingAt(kind, FindingAnchor::Document, 0);
    if (list.empty()) return finding;
    finding.place = index + 1;
    finding.line = story.lineOf(list, index);
    const std::vector<StoryEntry>* entries = list == "sprite" ? &story.items : list == "audio" ? &story.tracks : nullptr;
    if (!entries) return finding;
    const auto built = std::find_if(entries->begin(), entries->end(),
                                    [&](const StoryEntry& entry) { return entry.place == finding.place; });
    if (built == entries->end()) return finding;
    finding.itemKind = built->kindName();
    finding.id = built->args.id;
    return finding;
}

void findWrongTypes(const ParsedStory& story, StoryFindings& findings) {
    for (const ScenarioParseResult::IgnoredValue& value : story.result.ignored) {
        StoryFinding finding = aboutElement(FindingKind::WrongType, story, value.list, value.index);
        finding.subject = value.key;
        finding.where = value.where();
        finding.message = value.problem();
        findings.add(std::move(finding));
    }
}

void findListCuts(const ParsedStory& story, StoryFindings& findings) {
    for (const ScenarioParseResult::ListCut& cut : story.result.cuts) {
        StoryFinding finding = aboutElement(FindingKind::ListCut, story, cut.list, cut.index);
        finding.severity = FindingSeverity::Error;
        finding.subject = cut.key;
        finding.where = cut.where();
        finding.message = cut.problem();
        findings.add(std::move(finding));
    }
}

void findMissingSources(const ParsedStory& story, StoryFindings& findings) {
    auto missing = [&](const std::string& path) { return resolveSourcePath(story.documentPath, path).empty(); };
    for (size_t i = 0; i < story.tracks.size(); ++i) {
        const std::string& source = story.tracks[i].args.source;
        if (!missing(source)) continue;
        StoryFinding finding = aboutEntry(FindingKind::MissingSource, story, FindingAnchor::Track, i);
        finding.subject = source;
        finding.message = "source " + source + kNotFoundHere;
        findings.add(std::move(finding));
    }
    for (size_t i = 0; i < story.items.size(); ++i) {
        const StoryEntry& item = story.items[i];
        if (item.sceneMarker) continue;
        if (nodeKindOpensItsSource(item.kind) && missing(item.args.source)) {
            StoryFinding finding = aboutEntry(FindingKind::MissingSource, story, FindingAnchor::Item, i);
            finding.subject = item.args.source;
            finding.message = "source " + item.args.source + kNotFoundHere;
            findings.add(std::move(finding));
        }
        const std::string& logo = item.params.logo;
        if (item.kind == NodeKind::Tail && !logo.empty() && missing(logo)) {
            StoryFinding finding = aboutEntry(FindingKind::MissingSource, story, FindingAnchor::Item, i);
            finding.where = finding.itemKind;
            finding.subject = logo;
            finding.message = "logo " + logo + kNotFoundHere;
            findings.add(std::move(finding));
        }
    }
}

// A source that exists but is neither a regular file nor (for a frame animation) a folder.
bool existsButIsNoFile(const std::string& documentPath, const std::string& source, bool folderWanted) {
    const std::string path = resolveSourcePath(documentPath, source);
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return false;
    return !(folderWanted ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode));
}

void findSourcesNotRegularFiles(const ParsedStory& story, StoryFindings& findings) {
    auto add = [&](FindingAnchor::Section section, size_t index, const std::string& source, bool logo) {
        StoryFinding finding = aboutEntry(FindingKind::NotARegularFile, story, section, index);
        if (logo) finding.where = finding.itemKind;
        finding.subject = source;
        finding.message = source + " is not a regular file";
        findings.add(std::move(finding));
    };
    for (size_t i = 0; i < story.tracks.size(); ++i) {
        const std::string& source = story.tracks[i].args.source;
        if (existsButIsNoFile(story.documentPath, source, false)) add(FindingAnchor::Track, i, source, false);
    }
    for (size_t i = 0; i < story.items.size(); ++i) {
        const StoryEntry& item = story.items[i];
        if (item.sceneMarker) continue;
        if (nodeKindOpensItsSource(item.kind) &&
            existsButIsNoFile(story.documentPath, item.args.source, item.kind == NodeKind::Animate)) {
            add(FindingAnchor::Item, i, item.args.source, false);
        }
        const std::string& logo = item.params.logo;
        if (item.kind == NodeKind::Tail && !logo.empty() && existsButIsNoFile(story.documentPath, logo, false))
            add(FindingAnchor::Item, i, logo, true);
    }
}

bool addedByTheParser(const StoryEntry& item) {
    return !item.sceneMarker && (item.kind == NodeKind::TitleCard || item.kind == NodeKind::Tail);
}

void findIdClashes(const ParsedStory& story, StoryFindings& findings) {
    bool hasTitleCard = false;
    bool hasCredits = false;
    for (const StoryEntry& item : story.items) {
        hasTitleCard = hasTitleCard || (addedByTheParser(item) && item.kind == NodeKind::TitleCard);
        hasCredits = hasCredits || (addedByTheParser(item) && item.kind == NodeKind::Tail);
    }
    for (size_t i = 0; i < story.items.size(); ++i) {
        const StoryEntry& item = story.items[i];
        if (addedByTheParser(item)) continue;
        const char* whose = item.args.id == kTitleCardId && hasTitleCard ? "the title card's"
                            : item.args.id == kCreditsId && hasCredits  ? "the credits'"
                                                                        : nullptr;
        if (!whose) continue;
        StoryFinding finding = aboutEntry(FindingKind::IdClash, story, FindingAnchor::Item, i);
        finding.subject = "id " + std::to_string(item.args.id);
        finding.message = finding.subject + " is also " + whose + "; lookups by id find whichever comes first";
        findings.add(std::move(finding));
    }
}

// Read as they are, such values rarely mean what their author meant: an item starting before 0
// starts at once, one of negative length never plays.
void findNegativeValues(const ParsedStory& story, StoryFindings& findings) {
    auto note = [&](StoryFinding finding, const char* key, long long value) {
        if (value >= 0) return;
        finding.subject = key;
        finding.message = std::string(key) + " " + std::to_string(value) + " is negative";
        findings.add(std::move(finding));
    };
    note(findingAt(FindingKind::NegativeValue, FindingAnchor::Document, 0), "design_width", story.designWidth);
    note(findingAt(FindingKind::NegativeValue, FindingAnchor::Document, 0), "design_height", story.designHeight);
    auto noteTimes = [&](FindingAnchor::Section section, size_t index, const StoryEntry& entry) {
        note(aboutEntry(FindingKind::NegativeValue, story, section, index), "start_time", entry.args.startTime);
        note(aboutEntry(FindingKind::NegativeValue, story, section, index), "duration", entry.args.duration);
    };
    for (size_t i = 0; i < story.tracks.size(); ++i) noteTimes(FindingAnchor::Track, i, story.tracks[i]);
    for (size_t i = 0; i < story.items.size(); ++i) {
        if (!addedByTheParser(story.items[i])) noteTimes(FindingAnchor::Item, i, story.items[i]);
    }
}

// The pictures the player decodes into textures: a picture item's file, each frame of a
// frame animation (00.png up to the first missing number) and the credits' logo.
void findUndecodablePictures(const ParsedStory& story, StoryFindings& findings) {
    auto undecodable = [&](const std::string& path) {
        const std::string found = resolveSourcePath(story.documentPath, path);
        engine::Image image;
        return !found.empty() && !image.initWithImageFile(found);
    };
    auto note = [&](size_t index, const std::string& path, bool logo) {
        StoryFinding finding = aboutEntry(FindingKind::UndecodablePicture, story, FindingAnchor::Item, index);
        if (logo) finding.where = finding.itemKind;
        finding.subject = path;
        finding.message = std::string("cannot decode ") + (logo ? "logo " : "") + path + " (read: " +
                          engine::Image::readableFormats() + ")";
        findings.add(std::move(finding));
    };
    for (size_t i = 0; i < story.items.size(); ++i) {
        const StoryEntry& item = story.items[i];
        if (item.sceneMarker) continue;
        if (item.kind == NodeKind::Picture && undecodable(item.args.source)) note(i, item.args.source, false);
        if (item.kind == NodeKind::Tail && !item.params.logo.empty() && undecodable(item.params.logo))
            note(i, item.params.logo, true);
        if (item.kind != NodeKind::Animate) continue;
        for (int number = 0; number <= kMaxAnimationFrames; ++number) {
            const std::string frame = animationFramePath(item.args.source, number);
            if (resolveSourcePath(story.documentPath, frame).empty()) break;
            if (undecodable(frame)) note(i, frame, false);
        }
    }
}

}  // namespace

std::string StoryFinding::text() const { return where.empty() ? message : where + ": " + message; }

std::vector<StoryFinding> StoryFindings::ordered() const {
    std::vector<StoryFinding> findings = m_findings;
    std::stable_sort(findings.begin(), findings.end(), [](const StoryFinding& a, const StoryFinding& b) {
        if (a.anchor.section != b.anchor.section) return a.anchor.section < b.anchor.section;
        return a.anchor.index < b.anchor.index;
    });
    return findings;
}

std::vector<StoryFinding> findStoryFindings(const ParsedStory& story) {
    StoryFindings findings;
    for (const Finder& finder : kFinders) {
        if (story.result.accepted || finder.forRejected) finder.find(story, findings);
    }
    return findings.ordered();
}

std::vector<std::string> findingTexts(const std::vector<StoryFinding>& findings, FindingSeverity severity) {
    std::vector<std::string> texts;
    for (const StoryFinding& finding : findings) {
        if (finding.severity == severity) texts.push_back(finding.text());
    }
    return texts;
}

void logStoryFindings(const std::vector<StoryFinding>& findings) {
    for (const StoryFinding& finding : findings) LOGW("story: %s", finding.text().c_str());
}
