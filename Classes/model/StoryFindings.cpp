/*
 * Checks a parsed story for what its author would want to know: keys not taken as written, media
 * that cannot be opened or decoded, and items a viewer never gets to see or hear. A table of
 * independent checks is run over the same read-only story, and each check adds its findings to one
 * shared list. A finding carries an anchor for sorting, a name for the place in the document and a
 * message. At the end the list is sorted by anchor, and callers can turn it into texts of one
 * severity or log it. Checks leave cases to one another, so that a missing file is not also called
 * undecodable.
 */
#include "StoryFindings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>

#include "common/TavoLog.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/base/MediaInput.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Image.h"
#include "gif/GIFMovieData.h"
#include "model/SourcePath.h"
#include "model/items/TextNode.h"

namespace {

// Declared ahead because the table below needs their addresses. A new check needs a declaration, a
// definition and a row in kFinders; without the row it never runs.
void findWrongTypes(const ParsedStory& story, StoryFindings& findings);
void findUnknownKeys(const ParsedStory& story, StoryFindings& findings);
void findListCuts(const ParsedStory& story, StoryFindings& findings);
void findMissingSources(const ParsedStory& story, StoryFindings& findings);
void findSourcesNotRegularFiles(const ParsedStory& story, StoryFindings& findings);
void findTextsTooLong(const ParsedStory& story, StoryFindings& findings);
void findIdClashes(const ParsedStory& story, StoryFindings& findings);
void findUnshownElements(const ParsedStory& story, StoryFindings& findings);
void findUnseenItems(const ParsedStory& story, StoryFindings& findings);
void findShortMusic(const ParsedStory& story, StoryFindings& findings);
void findNegativeValues(const ParsedStory& story, StoryFindings& findings);
void findUndecodablePictures(const ParsedStory& story, StoryFindings& findings);

// The checks share no state, only the list they add to. Those run for a rejected document may rely
// on nothing but the parser's notes and what was read up to that point.
struct Finder {
    void (*find)(const ParsedStory&, StoryFindings&);
    bool forRejected;  // also run for a rejected document (on what was read before the rejection)
};

// Every kind of finding, one function each.
const Finder kFinders[] = {
    {findWrongTypes, true},        {findUnknownKeys, true},
    {findListCuts, false},         {findMissingSources, false},
    {findSourcesNotRegularFiles, false}, {findIdClashes, false},
    {findUnshownElements, false},  {findUnseenItems, false},
    {findShortMusic, false},       {findNegativeValues, false},
    {findUndecodablePictures, false}, {findTextsTooLong, false},
};

// Ids the parser gives the title card and the credits.
constexpr int kTitleCardId = 1;
constexpr int kCreditsId = 2;

// Begins with a space because it is appended directly to the source's name.
const char* const kNotFoundHere = " does not exist (looked beside the document and in the working directory)";

// Leaves all other fields at their defaults. With an empty where, the finding's text is the
// message alone, which suits findings about the whole document.
StoryFinding findingAt(FindingKind kind, FindingAnchor::Section section, size_t index) {
    StoryFinding finding;
    finding.kind = kind;
    finding.anchor.section = section;
    finding.anchor.index = index;
    return finding;
}

// The element as a user finds it in the file: its kind and 1-based place, then its id and line
// ("picture 4 (id 104, line 24)", "sprite 4 (line 24)", "voice 2 (line 5)").
std::string placeName(const std::string& kind, size_t place, const int* id, int line) {
    // A null id or a line of 0 or less is left out, and with both gone the brackets go too: "voice
    // 2".
    std::string details;
    if (id) details = "id " + std::to_string(*id);
    if (line > 0) details += (details.empty() ? "" : ", ") + std::string("line ") + std::to_string(line);
    return kind + " " + std::to_string(place) + (details.empty() ? "" : " (" + details + ")");
}

// An item the player adds has no place in the document: it is named by what it is.
std::string entryName(const StoryEntry& entry, bool track) {
    // Tracks are named without their id, items with it.
    if (entry.place == 0) return entry.kind == NodeKind::TitleCard ? "title card" : entry.kindName();
    return placeName(entry.kindName(), entry.place, track ? nullptr : &entry.args.id, entry.line);
}

// A finding about item `index` of story.items (or story.tracks), named as the user finds it.
StoryFinding aboutEntry(FindingKind kind, const ParsedStory& story, FindingAnchor::Section section, size_t index) {
    // Any section other than Track indexes story.items, so index must be valid in the list that
    // the section selects. The anchor holds this list position, while place holds the 1-based
    // place in the document.
    StoryFinding finding = findingAt(kind, section, index);
    const bool track = section == FindingAnchor::Track;
    const StoryEntry& entry = track ? story.tracks[index] : story.items[index];
    finding.itemKind = entry.kindName();
    finding.id = entry.args.id;
    finding.place = entry.place;
    finding.line = entry.line;
    finding.where = entryName(entry, track);
    return finding;
}

// A finding about element `index` of a list, named by the item it built when it built one and
// by the list otherwise; "" for the document's root.
StoryFinding aboutElement(FindingKind kind, const ParsedStory& story, const std::string& list, size_t index) {
    // The anchor is the document, not the item, even when an item was built, so these findings
    // sort together. index counts from 0 and place from 1: index 3 of "sprite" becomes "sprite 4".
    StoryFinding finding = findingAt(kind, FindingAnchor::Document, 0);
    if (list.empty()) return finding;
    finding.place = index + 1;
    finding.line = story.lineOf(list, index);
    // Only sprites have their given ids on record; for another list the lookup starts out as "not
    // found".
    const auto givenId = list == "sprite" ? story.spriteIds.find(index) : story.spriteIds.end();
    const int* id = givenId == story.spriteIds.end() ? nullptr : &givenId->second;
    finding.where = placeName(list == "actors" ? "actor" : list, finding.place, id, finding.line);
    const std::vector<StoryEntry>* entries = list == "sprite" ? &story.items : list == "audio" ? &story.tracks : nullptr;
    if (!entries) return finding;
    // An element may have built nothing, so its item is looked up by place instead of by index.
    // Entries the player added have place 0 and cannot match, since finding.place is at least 1.
    const auto built = std::find_if(entries->begin(), entries->end(),
                                    [&](const StoryEntry& entry) { return entry.place == finding.place; });
    if (built == entries->end()) return finding;
    finding.itemKind = built->kindName();
    finding.id = built->args.id;
    // Renamed after the built item, so that "sprite 4" can become "picture 4".
    finding.where = entryName(*built, list == "audio");
    return finding;
}

// One finding for each key the parser noted in an element (a value ignored, a key unknown, a list cut there).
template <typename Noted>
void findNotedKeys(const std::vector<Noted>& noted, FindingKind kind, FindingSeverity severity,
                   const ParsedStory& story, StoryFindings& findings) {
    // Works for any note type that has list, index, key and problem(); the parser's three kinds of
    // notes go through here. No other check sets a severity: the rest keep the default.
    for (const Noted& note : noted) {
        StoryFinding finding = aboutElement(kind, story, note.list, note.index);
        finding.severity = severity;
        finding.subject = note.key;
        finding.message = note.problem();
        findings.add(std::move(finding));
    }
}

void findWrongTypes(const ParsedStory& story, StoryFindings& findings) {
    findNotedKeys(story.result.ignored, FindingKind::WrongType, FindingSeverity::Warning, story, findings);
}

void findUnknownKeys(const ParsedStory& story, StoryFindings& findings) {
    findNotedKeys(story.result.unknownKeys, FindingKind::UnknownKey, FindingSeverity::Warning, story, findings);
}

void findUnshownElements(const ParsedStory& story, StoryFindings& findings) {
    // These elements are reported from the parser's own notes, not by searching story.items.
    for (const ScenarioParseResult::Unshown& element : story.result.unshown) {
        StoryFinding finding = aboutElement(FindingKind::NeverShown, story, "sprite", element.index);
        finding.message = "type " + std::to_string(element.type) +
                          (element.lacksPrivate ? " without \"private\" shows nothing" : " shows nothing");
        findings.add(std::move(finding));
    }
}

std::string msText(long long ms) {
    std::string digits = std::to_string(ms < 0 ? -ms : ms);
    // Groups digits in threes from the right, before the sign is added so that it is not counted
    // as a digit. 1234567 gets a space at 4 and then at 1, giving "1 234 567 ms"; 999 stays whole.
    for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(size_t(at), " ");
    return (ms < 0 ? "-" : "") + digits + " ms";
}

// What a viewer never gets to see or hear: items out of the film's span, kinds that draw nothing,
// a camera that shrinks the pictures away, texts and clips the credits cover.
void findUnseenItems(const ParsedStory& story, StoryFindings& findings) {
    const long long filmEnd = story.durationMs();
    auto add = [&](FindingKind kind, FindingAnchor::Section section, size_t index, const std::string& message) {
        StoryFinding finding = aboutEntry(kind, story, section, index);
        finding.message = message;
        findings.add(std::move(finding));
    };
    const std::string afterTheEnd = "after the film ends at " + msText(filmEnd);
    for (size_t i = 0; i < story.tracks.size(); ++i) {
        // An item starting exactly at the film's end counts as never shown, for tracks here and
        // for items below.
        if (story.tracks[i].startMs() >= filmEnd)
            add(FindingKind::NeverShown, FindingAnchor::Track, i,
                "starts at " + msText(story.tracks[i].startMs()) + ", " + afterTheEnd);
    }
    // A pass of its own, because the credits or a camera may stand later in the list than the
    // items judged against them.
    const StoryEntry* credits = nullptr;
    bool hasCamera = false;
    bool hasTitleCard = false;
    for (const StoryEntry& item : story.items) {
        if (item.sceneMarker) continue;
        // Only credits the player added count here, recognised by place 0. The pointer leads into
        // story.items, which stays unchanged throughout.
        if (item.kind == NodeKind::Tail && item.place == 0) credits = &item;
        hasCamera = hasCamera || item.kind == NodeKind::Camera;
        hasTitleCard = hasTitleCard || item.kind == NodeKind::TitleCard;
    }
    for (size_t i = 0; i < story.items.size(); ++i) {
        const StoryEntry& item = story.items[i];
        if (item.place == 0) continue;  // the title card and the credits are the film's own
        const bool camera = !item.sceneMarker && item.kind == NodeKind::Camera;
        if (item.startMs() >= filmEnd) {
            add(FindingKind::NeverShown, FindingAnchor::Item, i, "starts at " + msText(item.startMs()) + ", " + afterTheEnd);
            // One finding is enough for an item that never starts; the checks below would only
            // repeat it.
            continue;
        }
        // Cameras and scene markers may run past the end without a finding, as may an item that
        // ends exactly at filmEnd.
        if (!camera && !item.sceneMarker && item.endMs() > filmEnd)
            add(FindingKind::PastTheEnd, FindingAnchor::Item, i,
                "ends at " + msText(item.endMs()) + ", " + afterTheEnd + ": it is cut there");
        if (item.sceneMarker) continue;
        if (item.kind == NodeKind::Text && (item.params.textKind < 0 || item.params.textKind > 2))
            add(FindingKind::NeverShown, FindingAnchor::Item, i,
                "text kind " + std::to_string(item.params.textKind) +
                    " shows nothing (0 title card, 1 summary, 2 voice-over)");
        // Compared exactly: a very small scale other than 0 is not reported.
        if (camera && item.params.scale == 0.0f)
            add(FindingKind::NeverShown, FindingAnchor::Item, i,
                "its scale is 0 (\"scale\" is missing or 0): the picture layer shrinks to nothing and every "
                "picture disappears");
        const bool coverable = item.kind == NodeKind::Text || item.kind == NodeKind::Video;
        // Any overlap with the credits counts, but touching does not. With credits from 10 000 to
        // 15 000 ms, a text ending at 10 000 gives no finding and one ending at 10 001 does.
        if (credits && coverable && item.endMs() > credits->startMs() && item.startMs() < credits->endMs())
            add(FindingKind::NeverShown, FindingAnchor::Item, i,
                "under the credits, which start at " + msText(credits->startMs()) +
                    " with the last element and cover the film from there");
    }
    // Only a document that gives the title card something to say misses it (its texts are the credits' too).
    const bool titled = credits && !(credits->params.playTitle.empty() && credits->params.directorName.empty() &&
                                     credits->params.scriptWriter.empty() && credits->params.playSubtitle.empty());
    // All four conditions must hold: no camera, no title card in the list, no noTitle, and at
    // least one non-empty text in the credits.
    if (!hasCamera && !hasTitleCard && !story.noTitle && titled) {
        StoryFinding finding = findingAt(FindingKind::NeverShown, FindingAnchor::Document, 0);
        finding.message = "the title card is not shown: it comes with the first camera item, and the document has none";
        findings.add(std::move(finding));
    }
}

std::string secondsText(long long ms) {
    char text[32];
    // Rounded to a tenth: 12 340 ms becomes "12.3 s".
    std::snprintf(text, sizeof text, "%.1f s", double(ms) / 1000);
    return text;
}

// Music plays its file to the end: a file shorter than the film, or than the duration the document
// gives it, leaves the end of the film, or of that span, without music.
void findShortMusic(const ParsedStory& story, StoryFindings& findings) {
    const long long filmEnd = story.durationMs();
    long long musicEnd = 0;
    // The list's size stands for "no playable music found yet".
    size_t lastMusic = story.tracks.size();
    for (size_t i = 0; i < story.tracks.size(); ++i) {
        const StoryEntry& track = story.tracks[i];
        if (track.kind != NodeKind::Bgm) continue;
        const std::string path = resolveSourcePath(story.documentPath, track.args.source);
        // Each music file is really opened to learn its length, as the document's duration may
        // differ from it. An empty path yields no decoder and so a length of 0, which skips the
        // track.
        const auto decoder = path.empty() ? nullptr : engine::AudioDecoder::open(path, 44100);
        const long long fileMs = decoder ? decoder->durationMs() : 0;
        if (fileMs <= 0) continue;  // missing or undecodable: found elsewhere
        const std::string lasts = track.args.source + " lasts " + secondsText(fileMs);
        // Judged per track: a duration of 30 000 ms over a file of 20 000 ms reports that the last
        // 10.0 s have no music. A duration shorter than the file is no finding.
        if (track.args.duration > fileMs) {
            StoryFinding finding = aboutEntry(FindingKind::ShortMusic, story, FindingAnchor::Track, i);
            finding.subject = track.args.source;
            finding.message = lasts + ", its \"duration\" says " + secondsText(track.args.duration) + ": the last " +
                              secondsText(track.args.duration - fileMs) + " have no music";
            findings.add(std::move(finding));
        }
        // Keeps the track whose file ends last, and the later one in the list on a tie. Only this
        // latest end is compared with the film's end.
        if (track.startMs() + fileMs >= musicEnd) {
            musicEnd = track.startMs() + fileMs;
            lastMusic = i;
        }
    }
    // The index test has to come before the lookup below, since lastMusic may still be one past
    // the end.
    if (lastMusic == story.tracks.size() || musicEnd >= filmEnd) return;
    const StoryEntry& track = story.tracks[lastMusic];
    StoryFinding finding = aboutEntry(FindingKind::ShortMusic, story, FindingAnchor::Track, lastMusic);
    finding.subject = track.args.source;
    // For a 40 s file that starts at 5 s in a 60 s film, musicEnd is 45 000: it "lasts 40.0 s from
    // 5.0 s, the film 60.0 s: the last 15.0 s have no music".
    finding.message = track.args.source + " lasts " + secondsText(musicEnd - track.startMs()) +
                      (track.startMs() > 0 ? " from " + secondsText(track.startMs()) : std::string()) + ", the film " +
                      secondsText(filmEnd) + ": the last " + secondsText(filmEnd - musicEnd) + " have no music";
    findings.add(std::move(finding));
}

void findListCuts(const ParsedStory& story, StoryFindings& findings) {
    // A cut list is the one kind of finding raised as an error here.
    findNotedKeys(story.result.cuts, FindingKind::ListCut, FindingSeverity::Error, story, findings);
}

void findMissingSources(const ParsedStory& story, StoryFindings& findings) {
    // An empty source counts as missing too, because resolveSourcePath answers "" for it.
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
        // Kinds that do not open their source are skipped: a text item, for one, keeps its words
        // in that field.
        if (nodeKindOpensItsSource(item.kind) && missing(item.args.source)) {
            StoryFinding finding = aboutEntry(FindingKind::MissingSource, story, FindingAnchor::Item, i);
            finding.subject = item.args.source;
            finding.message = "source " + item.args.source + kNotFoundHere;
            findings.add(std::move(finding));
        }
        const std::string& logo = item.params.logo;
        // Checked apart from the source, so one item can give two findings. An empty logo means
        // there is none and is no finding.
        if (item.kind == NodeKind::Tail && !logo.empty() && missing(logo)) {
            StoryFinding finding = aboutEntry(FindingKind::MissingSource, story, FindingAnchor::Item, i);
            // Named by kind alone, without the place, id or line that aboutEntry put there.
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
    // A path that resolves to nothing is left to findMissingSources, so a source is not reported
    // twice. stat follows symbolic links, so a link to a regular file counts as one.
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

void findTextsTooLong(const ParsedStory& story, StoryFindings& findings) {
    for (size_t i = 0; i < story.items.size(); ++i) {
        const StoryEntry& item = story.items[i];
        if (item.sceneMarker || (item.kind != NodeKind::Text && item.kind != NodeKind::TitleCard)) continue;
        // The source of these kinds is the text itself. It is counted by TextNode, whose limit it
        // is measured against; a text of exactly kMaxCharacters is no finding.
        const size_t characters = TextNode::characterCount(item.args.source);
        if (characters <= TextNode::kMaxCharacters) continue;
        StoryFinding finding = aboutEntry(FindingKind::TextTooLong, story, FindingAnchor::Item, i);
        finding.message = std::to_string(characters) + " characters, more than the " +
                          std::to_string(TextNode::kMaxCharacters) + " a text item lays out; the rest is left out";
        findings.add(std::move(finding));
    }
}

bool addedByTheParser(const StoryEntry& item) {
    // Goes by kind, not by place. The marker test comes first, so a scene marker is never taken
    // for the title card or the credits, whatever its kind says.
    return !item.sceneMarker && (item.kind == NodeKind::TitleCard || item.kind == NodeKind::Tail);
}

void findIdClashes(const ParsedStory& story, StoryFindings& findings) {
    // The reserved ids clash only when their owner is really in the list: a picture with id 1 in a
    // story without a title card is no finding. The owner may come after the item, hence the
    // separate pass.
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
    // The finding is built by the caller before the value is tested, and simply dropped when the
    // value is 0 or more. A duration of -500 gives "duration -500 is negative".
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
        // The title card and the credits are passed over, as their times are not the document's to
        // correct.
        if (!addedByTheParser(story.items[i])) noteTimes(FindingAnchor::Item, i, story.items[i]);
    }
}

// Why a picture, GIF or clip that exists cannot be shown, or "" when it can. A FIFO or a
// device is named as no regular file elsewhere (and never read).
std::string whyUnshowable(const std::string& path, NodeKind kind) {
    // The order runs from cheap to costly: file type, then size, then the decoder that fits the
    // kind. Every non-empty answer must begin with "cannot", a verb and a space, because
    // findUndecodablePictures inserts a word after the verb.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
    if (info.st_size == 0) return "cannot decode " + path + ": the file is empty";
    if (kind == NodeKind::Video) {
        std::string why;
        // Only the first picture of a clip is tried, so damage further on is not noticed here.
        return engine::firstVideoPictureDecodes(path, &why) ? "" : "cannot decode " + path + ": " + why;
    }
    if (kind == NodeKind::Gif) {
        // The unique_ptr frees the movie data on return; a null result and a GIF without pictures
        // are treated alike.
        std::unique_ptr<GIFMovieData> gif(GIFMovieData::create(path.c_str()));
        return gif && gif->getGifCount() > 0 ? "" : "cannot decode " + path + " (read: GIF)";
    }
    const std::vector<unsigned char> bytes = engine::FileUtils::getInstance()->getDataFromFile(path);
    long long width = 0, height = 0;
    // The declared size is checked before decoding, so an oversized picture is refused without
    // being unpacked and gets a reason of its own.
    if (engine::Image::declaredSize(bytes.data(), bytes.size(), width, height) &&
        engine::Image::isOverSizeCap(width, height)) {
        return "cannot show " + path + ": " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels, more than the " + std::to_string(engine::Image::kMaxPixels) + " a picture may have";
    }
    engine::Image image;
    // An empty buffer, as after a failed read, is reported as undecodable and never reaches the
    // decoder.
    if (!bytes.empty() && image.initWithImageData(bytes.data(), bytes.size())) return "";
    return "cannot decode " + path + " (read: " + engine::Image::readableFormats() + ")";
}

// The pictures the player decodes into textures: a picture item's file, each frame of a
// frame animation (00.png up to the first missing number) and the credits' logo. A file
// is decoded once for all the items that show it the same way (a long story repeats its media).
void findUndecodablePictures(const ParsedStory& story, StoryFindings& findings) {
    // The kind is part of the key because the same file may pass as a picture and fail as a GIF.
    // Good files are kept as well, with "" as their verdict, so they are not decoded again.
    std::map<std::pair<NodeKind, std::string>, std::string> verdicts;  // (kind, file) -> why unshowable
    auto note = [&](size_t index, const std::string& path, NodeKind kind, bool logo) {
        const std::string found = resolveSourcePath(story.documentPath, path);
        if (found.empty()) return;
        auto verdict = verdicts.find({kind, found});
        if (verdict == verdicts.end()) verdict = verdicts.emplace(std::pair{kind, found}, whyUnshowable(found, kind)).first;
        // A copy, since the logo wording below must not change the stored verdict that other items
        // share.
        std::string why = verdict->second;
        if (why.empty()) return;
        StoryFinding finding = aboutEntry(FindingKind::UndecodablePicture, story, FindingAnchor::Item, index);
        if (logo) {
            finding.where = finding.itemKind;
            // The search starts at 7, past "cannot ", and finds the space after the verb. In
            // "cannot decode a.png" that is position 13, so "logo " goes in at 14.
            why.insert(why.find(' ', std::string("cannot ").size()) + 1, "logo ");  // "cannot decode logo ..."
        }
        // The subject is the name as the document writes it, while the message holds the resolved
        // path.
        finding.subject = path;
        finding.message = why;
        findings.add(std::move(finding));
    };
    for (size_t i = 0; i < story.items.size(); ++i) {
        const StoryEntry& item = story.items[i];
        if (item.sceneMarker) continue;
        if (item.kind == NodeKind::Picture || item.kind == NodeKind::Gif || item.kind == NodeKind::Video)
            note(i, item.args.source, item.kind, false);
        if (item.kind == NodeKind::Tail && !item.params.logo.empty()) note(i, item.params.logo, NodeKind::Picture, true);
        if (item.kind != NodeKind::Animate) continue;
        // Includes both ends, so at most 20 files, 00.png to 19.png, are tried. If 00.png is
        // missing, the loop stops at once and no frame is judged.
        for (int number = 0; number <= kMaxAnimationFrames; ++number) {
            const std::string frame = animationFramePath(item.args.source, number);
            if (resolveSourcePath(story.documentPath, frame).empty()) break;
            // Frames are judged as plain pictures, so they share verdicts with picture items and
            // logos that show the same file.
            note(i, frame, NodeKind::Picture, false);
        }
    }
}

}  // namespace

std::string StoryFinding::text() const { return where.empty() ? message : where + ": " + message; }

std::vector<StoryFinding> StoryFindings::ordered() const {
    std::vector<StoryFinding> findings = m_findings;
    // Sorts a copy by section, in the order of the enum's values, and then by position. The sort
    // is stable, so findings about one item keep the order in which they were stored.
    std::stable_sort(findings.begin(), findings.end(), [](const StoryFinding& a, const StoryFinding& b) {
        if (a.anchor.section != b.anchor.section) return a.anchor.section < b.anchor.section;
        return a.anchor.index < b.anchor.index;
    });
    return findings;
}

std::vector<StoryFinding> findStoryFindings(const ParsedStory& story) {
    StoryFindings findings;
    for (const Finder& finder : kFinders) {
        // An accepted story goes through every check; a rejected one only through those marked for
        // it.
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
    // The text goes in as an argument, not as the format, so a percent sign in a file name is
    // printed as it stands. All findings are logged as warnings, whatever their severity.
    for (const StoryFinding& finding : findings) LOGW("story: %s", finding.text().c_str());
}
