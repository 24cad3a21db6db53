/*
 * Turns a scenario document in JSON into a ParsedStory and then into timeline items. readStory
 * parses the text, checks the required root values, reads the audio list before the sprites and
 * adds the title card and credits; its findings reach the story's result through a thread-local
 * ParseNotes. buildItems then walks the finished story, takes construction functions from
 * NodeFactory and fills the item array and the sound map. parseJsonData does both steps, while
 * setStory builds from a story read earlier. An element lacking a required value ends its list,
 * whereas a missing required root value rejects the document.
 */
#include "ScenarioDataSource.h"

#include <algorithm>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

// RapidJSON's parse stack adds an offset to its still-null pointer before the first
// allocation (harmless, the result is only compared); clang's pointer-overflow
// check would stop every parse on it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/error/error.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

#include "common/TavoLog.h"
#include "model/SourcePath.h"
#include "model/StoryKeys.h"
#include "engine/platform/FileUtils.h"

namespace {

using rapidjson::Value;

// Fixed spans of camera moves and scene markers, whatever the document says.
constexpr int kCameraDurationMs = 1000;
constexpr int kSceneMarkerDurationMs = 100;
constexpr int kTitleDurationMs = 1500;
constexpr int kTitleId = 1;
constexpr int kTailDurationMs = 4000;
constexpr int kTailId = 2;
// A percentage like the document's own volume; parseAudio divides by 100, so the default becomes
// 0.5.
constexpr int kDefaultVolumePercent = 50;
// Distance after which a voice should let the music come back up.
constexpr long long kFadeOutGapMs = 2000;

// Where the parse in progress is and where it notes the values it ignores. Set by
// readStory for its own duration on its own thread; the helpers below reach it
// without taking it as an argument.
struct ParseNotes {
    ScenarioParseResult* result = nullptr;
    const char* list = nullptr;  // the list of the element being read; null at the root
    size_t index = 0;
};
// One pointer per thread, so documents can be read on several threads at once without mixing their
// notes. It is null outside readStory, which is why the helpers test it first.
thread_local ParseNotes* tParseNotes = nullptr;

// Values of the wrong JSON type count as missing, so RapidJSON's typed getters are
// only reached after the type has been checked.
void warnWrongType(const char* key) {
    LOGW("value of %s has the wrong type, ignored", key);
    if (!tParseNotes || !tParseNotes->result) return;
    ScenarioParseResult::IgnoredValue value;
    if (tParseNotes->list) value.list = tParseNotes->list;
    value.index = tParseNotes->index;
    value.key = key;
    const std::string where = value.where();
    // Adds one entry to warnings and one to ignored each time. noteCut removes them in pairs, so
    // the two lists must keep growing together here. The text reads like "sprite element 3: "blur"
    // has the wrong type, ignored", without the prefix at the root.
    tParseNotes->result->warnings.push_back((where.empty() ? "" : where + ": ") + value.problem());
    tParseNotes->result->ignored.push_back(std::move(value));
}

// Notes the keys of `object` the format does not have for what it is.
void noteUnknownKeys(const Value& object, KeyedObject which) {
    if (!object.IsObject() || !tParseNotes || !tParseNotes->result) return;
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member) {
        // Built with the explicit length because a JSON key may hold an escaped null character, at
        // which a plain C string would end.
        const std::string key(member->name.GetString(), member->name.GetStringLength());
        if (isStoryKey(which, key)) continue;
        ScenarioParseResult::UnknownKey unknown;
        if (tParseNotes->list) unknown.list = tParseNotes->list;
        unknown.index = tParseNotes->index;
        unknown.key = key;
        unknown.object = keyedObjectName(which);
        unknown.closest = closestStoryKey(which, key);
        tParseNotes->result->unknownKeys.push_back(std::move(unknown));
    }
}

// Names the element being read for the notes while it lives.
class ElementScope {
public:
    ElementScope(const char* list, size_t index) {
        if (!tParseNotes) return;
        tParseNotes->list = list;
        tParseNotes->index = index;
    }
    // Goes back to the root instead of to an enclosing element, so two scopes must not be nested.
    ~ElementScope() {
        if (tParseNotes) tParseNotes->list = nullptr;
    }
    ElementScope(const ElementScope&) = delete;
    ElementScope& operator=(const ElementScope&) = delete;
};

// Builds the document as RapidJSON's own parse does and notes the line on which each
// element of the root's lists begins, for findings that name a line.
class ElementPlaces {
public:
    ElementPlaces(rapidjson::Document& document, const std::string& text, const rapidjson::MemoryStream& stream,
                  std::map<std::string, std::vector<int>>& lines)
        : m_document(document), m_text(text), m_stream(stream), m_lines(lines) {}

    // Each value handler first calls value(), which may note a line, and then forwards to the
    // document. value() returns true, so the result that tells the reader whether to go on is the
    // document's own.
    bool Null() { return value() && m_document.Null(); }
    bool Bool(bool b) { return value() && m_document.Bool(b); }
    bool Int(int i) { return value() && m_document.Int(i); }
    bool Uint(unsigned u) { return value() && m_document.Uint(u); }
    bool Int64(int64_t i) { return value() && m_document.Int64(i); }
    bool Uint64(uint64_t u) { return value() && m_document.Uint64(u); }
    bool Double(double d) { return value() && m_document.Double(d); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
        return value() && m_document.RawNumber(text, length, copy);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return value() && m_document.String(text, length, copy);
    }
    bool StartObject() { return open(false) && m_document.StartObject(); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) {
        // Depth 1 is the inside of the root object, so this is a root member's name. It is copied
        // because the reader's text need not outlive the call, while open() needs the name when
        // the array begins.
        if (m_depth == 1) m_rootKey.assign(text, length);
        return m_document.Key(text, length, copy);
    }
    bool EndObject(rapidjson::SizeType members) { return close() && m_document.EndObject(members); }
    bool StartArray() { return open(true) && m_document.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { return close() && m_document.EndArray(elements); }

private:
    // A value begins: an element of a list of the root when one is open.
    bool value() {
        // For {"sprite": [{"id": 1}]} the root object raises the depth to 1 and the array to 2.
        // The element's StartObject arrives at depth 2 and its line is noted; the 1 inside it
        // arrives at depth 3 and is passed over.
        if (m_depth == 2 && m_list) m_list->push_back(lineAt(m_stream.Tell()));
        return true;
    }
    bool open(bool array) {
        // Must run before the depth changes: an object or array that is itself a list element is
        // recognised by the depth outside it.
        value();
        ++m_depth;
        // Only the first member of a name counts, as in the lookups of the parse.
        if (m_depth == 2 && array && !m_lines.count(m_rootKey)) m_list = &m_lines[m_rootKey];
        return true;
    }
    // 1-based line of a byte offset; offsets come in rising order, so the text is scanned once.
    int lineAt(size_t offset) {
        const char* end = m_text.data() + std::min(offset, m_text.size());
        while (m_scanned < end) {
            const void* newline = std::memchr(m_scanned, '\n', size_t(end - m_scanned));
            if (!newline) break;
            ++m_line;
            m_scanned = static_cast<const char*>(newline) + 1;
        }
        // Without a further newline the rest of the range is marked as scanned, so the next call
        // goes on from there instead of searching the same bytes again.
        if (m_scanned < end) m_scanned = end;
        return m_line;
    }
    bool close() {
        // Tested before the decrement, when depth 2 still means that a direct member of the root
        // is closing. Clearing the list keeps the values of later root members out of it.
        if (m_depth == 2) m_list = nullptr;
        --m_depth;
        return true;
    }

    rapidjson::Document& m_document;
    const std::string& m_text;
    const rapidjson::MemoryStream& m_stream;
    std::map<std::string, std::vector<int>>& m_lines;
    int m_depth = 0;
    std::string m_rootKey;
    // Points into m_lines. A std::map keeps its elements in place when others are added, so the
    // pointer stays valid while the list is read.
    std::vector<int>* m_list = nullptr;  // the list of the root being read
    const char* m_scanned = m_text.data();  // lines are counted up to here
    int m_line = 1;
};

// 1-based line and column of a byte offset in the text.
void lineAndColumn(const std::string& text, size_t offset, int& line, int& column) {
    line = 1;
    column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

// RapidJSON's English message as part of a sentence: lower-case start, no full stop.
std::string syntaxMessage(rapidjson::ParseErrorCode code) {
    std::string message = rapidjson::GetParseError_En(code);
    if (!message.empty() && message.back() == '.') message.pop_back();
    if (!message.empty() && message[0] >= 'A' && message[0] <= 'Z') message[0] = static_cast<char>(message[0] - 'A' + 'a');
    return message;
}

const Value* member(const Value& object, const char* key) {
    // A value that is not an object has no members, so a list element such as a bare number is
    // reported as lacking its first required key. The returned pointer leads into the document and
    // is valid only as long as that is.
    if (!object.IsObject()) return nullptr;
    auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// Any: a fraction is truncated. Whole: of either sign, a fraction counts as missing.
// NonNegative: a negative or fractional value counts as missing.
enum class IntRange { Any, Whole, NonNegative };

// Integers are 32-bit.
bool readInt(const Value& object, const char* key, IntRange range, int& out) {
    // On failure out stays as it was, which intOr relies on for its fallback. A missing key fails
    // silently; a present but unusable value is also noted as ignored.
    const Value* v = member(object, key);
    if (!v) return false;
    // A double holds every 32-bit integer exactly, so both number forms can share the range check
    // below.
    double number = 0;
    if (v->IsInt()) {
        number = v->GetInt();
    } else if (v->IsDouble()) {
        number = v->GetDouble();
        // 12.0 passes in every mode and gives 12. 12.7 becomes 12 under Any but is noted and
        // refused under Whole and NonNegative.
        if (range != IntRange::Any && number != std::trunc(number)) {
            warnWrongType(key);
            return false;
        }
        number = std::trunc(number);
    } else {
        // Integers beyond 32 bits also end here, for RapidJSON stores a number like 3000000000
        // neither as an int nor as a double.
        warnWrongType(key);
        return false;
    }
    // Has to come before the cast, because converting a double that does not fit into an int is
    // undefined behaviour.
    if (number < INT_MIN || number > INT_MAX || (range == IntRange::NonNegative && number < 0)) {
        warnWrongType(key);
        return false;
    }
    out = static_cast<int>(number);
    return true;
}

int intOr(const Value& object, const char* key, IntRange range, int fallback) {
    int value = fallback;
    readInt(object, key, range, value);
    return value;
}

float floatOr(const Value& object, const char* key, float fallback) {
    const Value* v = member(object, key);
    if (!v) return fallback;
    if (!v->IsNumber()) {
        warnWrongType(key);
        return fallback;
    }
    return static_cast<float>(v->GetDouble());
}

bool readString(const Value& object, const char* key, std::string& out) {
    const Value* v = member(object, key);
    if (!v) return false;
    if (!v->IsString()) {
        warnWrongType(key);
        return false;
    }
    // The length is passed so that escaped null characters inside the text survive. An empty
    // string counts as present and satisfies a required key.
    out.assign(v->GetString(), v->GetStringLength());
    return true;
}

// A missing key, a wrong type and an empty string all give an empty result; of the three, the
// wrong type alone leaves a note.
std::string stringOr(const Value& object, const char* key) {
    std::string value;
    readString(object, key, value);
    return value;
}

// The member when it has the kind that `isKind` tests, else null (warned when present).
const Value* memberOfKind(const Value& object, const char* key, bool (Value::*isKind)() const) {
    const Value* v = member(object, key);
    if (v && !(v->*isKind)()) {
        warnWrongType(key);
        return nullptr;
    }
    return v;
}

const Value* objectMember(const Value& object, const char* key) { return memberOfKind(object, key, &Value::IsObject); }
const Value* arrayMember(const Value& object, const char* key) { return memberOfKind(object, key, &Value::IsArray); }

// The title card and the credits share these texts of the root object.
struct FilmTexts {
    explicit FilmTexts(const Value& document)
        : playTitle(stringOr(document, "playTitle")),
          directorName(stringOr(document, "directorName")),
          scriptWriter(stringOr(document, "scriptWriter")),
          playSubtitle(stringOr(document, "playSubtitle")) {}

    std::string playTitle;
    std::string directorName;
    std::string scriptWriter;
    std::string playSubtitle;
};

}  // namespace

std::string ScenarioParseResult::ListCut::where() const { return list + " element " + std::to_string(index); }

std::string ScenarioParseResult::ListCut::problem() const {
    // With notRead 3 the text ends in "it and the 2 elements after it were not read", since the
    // count includes the element that stopped the reading. One and two have wordings of their own
    // to keep the grammar right.
    std::string text = "\"" + key + "\" " + (wrongType ? "has the wrong type" : "is missing") + ", so ";
    if (notRead <= 1) return text + "it was not read";
    if (notRead == 2) return text + "it and the element after it were not read";
    return text + "it and the " + std::to_string(notRead - 1) + " elements after it were not read";
}

std::string ScenarioParseResult::ListCut::describe() const { return where() + ": " + problem(); }

std::string ScenarioParseResult::IgnoredValue::where() const {
    return list.empty() ? std::string() : list + " element " + std::to_string(index);
}

std::string ScenarioParseResult::UnknownKey::problem() const {
    return "\"" + key + "\" is not a key of " + object + (closest.empty() ? "" : "; did you mean \"" + closest + "\"?");
}

std::string ScenarioParseResult::IgnoredValue::problem() const { return "\"" + key + "\" has the wrong type, ignored"; }

const char* StoryEntry::kindName() const {
    // Tested first because a marker's kind is a filler value and would otherwise be named as a
    // picture.
    if (sceneMarker) return "scene";
    if (kind == NodeKind::Bgm || kind == NodeKind::Voice) return audioTypeName(params.audioType);
    return nodeKindName(kind);
}

long long ParsedStory::durationMs() const {
    // Searches from the back, so the result is the end of the last entry in list order, not the
    // greatest end. With credits that is their own end. An empty list, or one of camera moves
    // alone, gives 0.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->args.type != NODE_TYPE_CAMERA) return it->endMs();
    }
    return 0;
}

int ParsedStory::lineOf(const std::string& list, size_t index) const {
    const auto lines = elementLines.find(list);
    // An unknown list and an index past its end both give 0, the value that stands for no line.
    return lines == elementLines.end() || index >= lines->second.size() ? 0 : lines->second[index];
}

int ScenarioDataSource::reject(ParsedStory& story, const std::string& reason) {
    story.result.accepted = false;
    story.result.rejection = reason;
    // Returning -1 lets parseDocument pass on the rejection in a single return statement.
    return -1;
}

int ScenarioDataSource::rejectMissing(ParsedStory& story, const Value& object, const char* key) {
    LOGE("parse %s failed", key);
    // A key that is present was refused by its reader, either for its type or for a value such as
    // a fraction or a number out of range, hence the wider wording.
    const bool present = member(object, key) != nullptr;
    return reject(story, "\"" + std::string(key) + "\" " + (present ? "has the wrong type or value" : "is missing"));
}

void ScenarioDataSource::noteCut(ParsedStory& story, const char* list, size_t index, size_t size,
                                 const Value& element, const char* key) {
    LOGE("parse %s failed", key);
    ScenarioParseResult::ListCut cut;
    cut.list = list;
    cut.index = index;
    // Stopping at index 2 of 5 gives 3: the element itself and the two behind it.
    cut.notRead = size - index;
    cut.key = key;
    cut.wrongType = member(element, key) != nullptr;
    // The element was not read at all: what was noted about its values is said by the cut.
    auto& ignored = story.result.ignored;
    // For a "start_time" given as a string, readInt has already noted an ignored value and a
    // warning. Both are taken back here, as the cut reports the same problem. Comparing list and
    // index keeps the notes of earlier elements.
    while (!ignored.empty() && ignored.back().list == cut.list && ignored.back().index == index) {
        ignored.pop_back();
        story.result.warnings.pop_back();
    }
    story.result.cuts.push_back(std::move(cut));
}

// An entry of the item list or the sound tracks, at `place` (1-based) of its list.
static StoryEntry entryOf(NodeKind kind, NodeArgs args, NodeParams params, size_t place, int line) {
    StoryEntry entry;
    entry.kind = kind;
    entry.args = std::move(args);
    entry.params = std::move(params);
    entry.place = place;
    entry.line = line;
    return entry;
}

// m_story starts as an empty story, not as null, so it can be dereferenced before any document has
// been read.
ScenarioDataSource::ScenarioDataSource(engine::Layer* pictureLayer, engine::Layer* textLayer,
                                       engine::Layer* videoLayer)
    : m_story(std::make_shared<ParsedStory>()),
      m_pictureLayer(pictureLayer),
      m_textLayer(textLayer),
      m_videoLayer(videoLayer) {}

ScenarioDataSource::~ScenarioDataSource() { cleanSpriteArray(); }

// Gives up this object's references to the items; one that is shared elsewhere lives on. It runs
// before each rebuild so that items of two documents are not mixed.
void ScenarioDataSource::cleanSpriteArray() {
    m_audioMap.clear();
    m_spriteArray.clear();
    m_musicList.clear();
    for (auto* list : {&m_voiceList, &m_effectList}) {
        while (!list->empty()) {
            list->pop_back();
            LOGD("size:%d", static_cast<int>(list->size()));
        }
    }
    LOGD("sprite array size:%d", static_cast<int>(m_spriteArray.size()));
}

std::shared_ptr<BaseNode> ScenarioDataSource::build(NodeKind kind, const NodeArgs& args, const NodeParams& params) {
    // Relies on m_bindings, which buildItems fills and empties again, so it yields items only
    // during that call. Null means that the kind has no construction function or that the function
    // made nothing, and callers skip the entry.
    auto it = m_bindings.find(kind);
    if (it == m_bindings.end() || !it->second.create) return nullptr;
    return it->second.create(args, params);
}

engine::Layer* ScenarioDataSource::layerOf(NodeKind kind) const {
    switch (kind) {
        case NodeKind::Text:
        case NodeKind::TitleCard:
        case NodeKind::Tail: return m_textLayer;
        case NodeKind::Video: return m_videoLayer;
        // Pictures, GIFs, frame animations and camera moves share the picture layer.
        default: return m_pictureLayer;
    }
}

int ScenarioDataSource::parseJsonData(const std::string& filepath, const std::string& jsonContent, bool noTitle,
                                      bool noTail) {
    cleanSpriteArray();
    m_story = readStory(filepath, jsonContent, noTitle, noTail);
    // Also runs after a rejection, since buildItems decides for itself how much of the story can
    // be used. A return of -1 therefore does not imply that nothing was built.
    buildItems();
    return m_story->result.accepted ? 0 : -1;
}

std::shared_ptr<const ParsedStory> ScenarioDataSource::readStory(const std::string& filepath,
                                                                 const std::string& jsonContent, bool noTitle,
                                                                 bool noTail) {
    auto story = std::make_shared<ParsedStory>();
    story->noTitle = noTitle;
    story->noTail = noTail;
    ParseNotes notes;
    notes.result = &story->result;
    tParseNotes = &notes;
    const int result = parseDocument(filepath, jsonContent, noTitle, noTail, *story);
    // The notes live on this function's stack, so the pointer must be gone before the function
    // returns.
    tParseNotes = nullptr;
    story->result.accepted = result == 0;
    return story;
}

int ScenarioDataSource::setStory(std::shared_ptr<const ParsedStory> story) {
    cleanSpriteArray();
    // A null story is replaced by an empty one, which has no design size and is not accepted:
    // nothing is built and the result is -1.
    m_story = story ? std::move(story) : std::make_shared<ParsedStory>();
    buildItems();
    return m_story->result.accepted ? 0 : -1;
}

int ScenarioDataSource::parseDocument(const std::string& filepath, const std::string& jsonContent, bool noTitle,
                                      bool noTail, ParsedStory& story) {
    if (filepath.empty() && jsonContent.empty()) {
        LOGE("filepath:%s jsonContent:%s", filepath.c_str(), jsonContent.c_str());
        return reject(story, "no document was given");
    }
    LOGD("ParseJsonData %s", filepath.c_str());

    std::string fileText;
    if (!jsonContent.empty()) {
        LOGD("json data:%s", jsonContent.c_str());
    } else {
        fileText = engine::FileUtils::getInstance()->getStringFromFile(filepath);
        // Set for a file only. resolveSource takes an empty path to mean that there is no document
        // location to resolve names against.
        story.documentPath = filepath;
    }
    // Given text wins over the file, which is then not read at all. This is a reference, and the
    // stream and ElementPlaces read the same buffer, so the string must stay unchanged until the
    // parse ends.
    const std::string& text = jsonContent.empty() ? fileText : jsonContent;
    ScenarioParseResult& result = story.result;
    if (text.empty() || text[0] == '\0') {
        LOGE("parse %s failed", "json");
        result.unreadable = true;
        if (!jsonContent.empty()) return reject(story, "the text is empty");
        return reject(story, engine::FileUtils::getInstance()->isFileExist(filepath)
                                 ? filepath + " is empty or unreadable"
                                 : filepath + " does not exist");
    }

    rapidjson::Document document;
    rapidjson::MemoryStream bytes(text.data(), text.size());
    // Skips a UTF-8 byte order mark and reads through bytes. That is why ElementPlaces can be
    // handed bytes and still see the current position.
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
    rapidjson::Reader reader;
    // Populate calls this with the document as the target and takes over the finished value only
    // when it returns true. With the stop-when-done flag the reader ends after the root value, so
    // text behind it is not an error.
    auto readText = [&](rapidjson::Document& target) {
        ElementPlaces places(target, text, bytes, story.elementLines);
        // Iterative parsing keeps deeply nested input off the call stack.
        return !reader.Parse<rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseIterativeFlag>(stream, places)
                    .IsError();
    };
    document.Populate(readText);
    if (reader.HasParseError()) {
        LOGD("parse json error:%d\n", static_cast<int>(reader.GetParseErrorCode()));
        lineAndColumn(text, reader.GetErrorOffset(), result.syntaxLine, result.syntaxColumn);
        result.syntaxMessage = syntaxMessage(reader.GetParseErrorCode());
        return reject(story, "line " + std::to_string(result.syntaxLine) + ", column " +
                                 std::to_string(result.syntaxColumn) + ": " + result.syntaxMessage);
    }
    if (!document.IsObject()) {
        LOGE("parse %s failed", "IsObject");
        return reject(story, "the root is not an object");
    }
    noteUnknownKeys(document, KeyedObject::Root);
    // The required root values are checked one after the other and the first failure returns, so a
    // rejection names a single key.
    if (!readString(document, "version", story.version)) return rejectMissing(story, document, "version");
    LOGD("version:%s", story.version.c_str());
    if (!readInt(document, "design_width", IntRange::Whole, story.designWidth))
        return rejectMissing(story, document, "design_width");
    if (!readInt(document, "design_height", IntRange::Whole, story.designHeight))
        return rejectMissing(story, document, "design_height");
    // From here on buildItems has something to work with. If "sprite" turns out to be missing, the
    // document is rejected but its sound tracks are still built.
    story.hasDesignSize = true;
    // Must precede the sprites and the credits, because the title card, the cast lines and the
    // credits all take their labels from the story.
    parseLabels(document, story);

    // A document without "audio" is accepted and has no sound tracks; "sprite" below is required.
    parseAudio(document, story);
    const Value* sprites = arrayMember(document, "sprite");
    if (!sprites) return rejectMissing(story, document, "sprite");
    const int lastStartTime = parseSprites(*sprites, document, noTitle, story);
    if (!noTail) addTail(document, lastStartTime, story);
    return 0;
}

int ScenarioDataSource::parseSprites(const Value& sprites, const Value& document, bool noTitle, ParsedStory& story) {
    int sceneId = 0;
    int cameraId = 0;
    int lastStartTime = -1;
    bool titleAdded = false;
    story.items.reserve(sprites.Size() + 2);  // with the title card and the credits

    for (rapidjson::SizeType index = 0; index < sprites.Size(); ++index) {
        const Value& element = sprites[index];
        const ElementScope scope("sprite", index);
        noteUnknownKeys(element, KeyedObject::Sprite);
        const Value* givenId = member(element, "id");
        // Stored before the required values are checked, so the element that stops the reading
        // still has its id on record.
        if (givenId && givenId->IsInt()) story.spriteIds[index] = givenId->GetInt();
        NodeArgs args{nullptr, 0, 0, 0, 0, 0, 0, {}};
        // The chain stops at the first key that cannot be read, and that is the key the cut names.
        // Later keys of the element are then not examined.
        const char* missing = nullptr;
        if (!readInt(element, "type", IntRange::Any, args.type)) missing = "type";
        else if (!readInt(element, "start_time", IntRange::Whole, args.startTime)) missing = "start_time";
        else if (!readInt(element, "duration", IntRange::Whole, args.duration)) missing = "duration";
        else if (!readString(element, "source", args.source)) missing = "source";
        else if (!readInt(element, "id", IntRange::Any, args.id)) missing = "id";
        if (missing) {
            noteCut(story, "sprite", index, sprites.Size(), element, missing);
            // Entries read so far stay and the document can still be accepted, credits included.
            // The cut in the result tells the user what was left out.
            break;
        }
        // Counts for every element that has its required values, also one that makes no item, and
        // decides where the credits start.
        lastStartTime = args.startTime;

        // Ids carry over to the elements that follow. After a scene marker with id 3 and a camera
        // move with id 12, a picture with id 40 gets scene 3 and camera 12, so its screenshot is
        // named 3_12_40.png. The camera move already carries its own id as cameraId.
        if (args.type == NODE_TYPE_CAMERA) cameraId = args.id;
        if (args.type == NODE_TYPE_SCENE) sceneId = args.id;
        args.sceneId = sceneId;
        args.cameraId = cameraId;

        // "private" and its "locate" are looked at only for the types that read them,
        // so other items never warn about keys they ignore.
        const bool needsPrivate = args.type == NODE_TYPE_PICTURE || args.type == NODE_TYPE_GIF ||
                                  args.type == NODE_TYPE_TEXT || args.type == NODE_TYPE_CAMERA ||
                                  args.type == NODE_TYPE_ANIMATE;
        const Value* priv = needsPrivate ? objectMember(element, "private") : nullptr;
        NodeParams params;
        // A camera move has its target in moveTo_x and moveTo_y, so no "locate" is looked up for
        // it. Where it is absent, the position keeps its default of -1.
        const Value* locate = priv && args.type != NODE_TYPE_CAMERA ? objectMember(*priv, "locate") : nullptr;
        if (locate) parseCoordinate(*locate, params.posX, params.posY);
        KeyedObject privateKeys = KeyedObject::PicturePrivate;
        if (priv && privateOfSpriteType(args.type, privateKeys)) noteUnknownKeys(*priv, privateKeys);
        if (locate) noteUnknownKeys(*locate, KeyedObject::Locate);

        const size_t place = index + 1;
        // Available because ElementPlaces filled elementLines while the text was parsed, before
        // any element is looked at here.
        const int line = story.lineOf("sprite", index);
        // The element's last use: its values move into the entry.
        auto add = [&](NodeKind kind) {
            story.items.push_back(entryOf(kind, std::move(args), std::move(params), place, line));
        };
        // Noted once for all kinds that need it; the cases below then leave without adding an
        // entry.
        if (needsPrivate && !priv) story.result.unshown.push_back({index, args.type, true});
        switch (args.type) {
            case NODE_TYPE_PICTURE:
                if (!priv) break;
                args.source = resolveSource(args.source, story);
                params.layerLevel = intOr(*priv, "layer_level", IntRange::Any, -1);
                params.background = intOr(*priv, "background", IntRange::Any, 0);
                params.blur = intOr(*priv, "blur", IntRange::Any, 0);
                add(NodeKind::Picture);
                break;
            case NODE_TYPE_GIF:
                if (!priv) break;
                args.source = resolveSource(args.source, story);
                add(NodeKind::Gif);
                break;
            case NODE_TYPE_TEXT:
                if (!priv) break;
                params.textKind = intOr(*priv, "type", IntRange::Any, 0);
                params.alignType = intOr(*priv, "align_type", IntRange::Any, 1);
                LOGD("source:%s", args.source.c_str());
                add(NodeKind::Text);
                break;
            case NODE_TYPE_CAMERA:
                if (!priv) break;
                // The document's own duration is still required above but replaced by 1000 ms
                // here.
                args.duration = kCameraDurationMs;
                params.scale = floatOr(*priv, "scale", 0.0f);
                params.moveToX = intOr(*priv, "moveTo_x", IntRange::Any, 0);
                params.moveToY = intOr(*priv, "moveTo_y", IntRange::Any, 0);
                add(NodeKind::Camera);
                // The title card goes directly behind the first camera move that has a "private".
                // A document without such a move gets no title card.
                if (!titleAdded && !noTitle) {
                    addTitle(document, sceneId, cameraId, story);
                    titleAdded = true;
                }
                break;
            case NODE_TYPE_SCENE: {
                args.duration = kSceneMarkerDurationMs;
                // The kind passed here is a filler; sceneMarker is what makes buildItems create a
                // plain BaseNode instead of asking for a construction function.
                StoryEntry marker = entryOf(NodeKind::Picture, std::move(args), std::move(params), place, line);
                marker.sceneMarker = true;
                story.items.push_back(std::move(marker));
                break;
            }
            case NODE_TYPE_ANIMATE:
                if (!priv) break;
                args.source = resolveSource(args.source, story);
                params.emojiOnly = intOr(*priv, "emoji_only", IntRange::Any, 0);
                // A missing scale means original size here, whereas a camera move falls back to 0.
                params.scale = floatOr(*priv, "scale", 1.0f);
                add(NodeKind::Animate);
                break;
            case NODE_TYPE_VIDEO:
                args.source = resolveSource(args.source, story);
                add(NodeKind::Video);
                break;
            default:
                story.result.unshown.push_back({index, args.type, false});
                break;
        }
    }
    return lastStartTime;
}

std::string ScenarioDataSource::resolveSource(const std::string& name, const ParsedStory& story) {
    if (story.documentPath.empty()) return name;
    const std::string found = resolveSourcePath(story.documentPath, name);
    // When nothing is found the name is kept as written, so the entry still shows what the
    // document asked for.
    return found.empty() ? name : found;
}

void ScenarioDataSource::parseCoordinate(const Value& locate, int& x, int& y) {
    x = intOr(locate, "pos_x", IntRange::Any, -1);
    y = intOr(locate, "pos_y", IntRange::Any, -1);
}

void ScenarioDataSource::parseAudio(const Value& document, ParsedStory& story) {
    const Value* tracks = arrayMember(document, "audio");
    if (!tracks) return;
    int trackNumber = 0;
    for (rapidjson::SizeType index = 0; index < tracks->Size(); ++index) {
        const Value& element = (*tracks)[index];
        const ElementScope scope("audio", index);
        noteUnknownKeys(element, KeyedObject::Audio);
        // The running number serves as the track's id and later as its key in m_audioMap. It
        // starts at 0 and rises with each track read, so the keys are unique within a document.
        NodeArgs args{nullptr, 0, 0, 0, trackNumber, 0, 0, {}};
        int audioType = 0;
        const char* missing = nullptr;
        if (!readString(element, "source", args.source)) missing = "source";
        else if (!readInt(element, "start_time", IntRange::Whole, args.startTime)) missing = "start_time";
        else if (!readInt(element, "duration", IntRange::Whole, args.duration)) missing = "duration";
        else if (!readInt(element, "type", IntRange::Any, audioType)) missing = "type";
        if (missing) {
            noteCut(story, "audio", index, tracks->Size(), element, missing);
            break;
        }
        args.source = resolveSource(args.source, story);
        NodeParams params;
        // 80 becomes 0.8. A negative or fractional value is noted and replaced by 50, which gives
        // 0.5. There is no upper limit at this point, so 150 becomes 1.5.
        params.volume = static_cast<float>(intOr(element, "volume", IntRange::NonNegative, kDefaultVolumePercent)) /
                        100.0f;
        params.audioType = audioType;

        // Copies the source, and so has to be made before args is moved into the track entry
        // below.
        const AudioFileMsg record(args.source, args.startTime, args.duration, static_cast<AUDIO_TYPE>(audioType));
        if (audioType == AUDIO_TYPE_MUSIC) story.musicList.push_back(record);
        else if (audioType == AUDIO_TYPE_VOICE) story.voiceList.push_back(record);
        else story.effectList.push_back(record);

        const bool music = audioType == AUDIO_TYPE_MUSIC;
        // Voice lines and effects share one kind and type number; params.audioType keeps them
        // apart.
        args.type = music ? NODE_TYPE_BGM : NODE_TYPE_VOICE;
        story.tracks.push_back(entryOf(music ? NodeKind::Bgm : NodeKind::Voice, std::move(args), std::move(params),
                                       index + 1, story.lineOf("audio", index)));
        ++trackNumber;
    }
}

void ScenarioDataSource::addTitle(const Value& document, int sceneId, int cameraId, ParsedStory& story) {
    const FilmTexts texts(document);
    NodeArgs args{nullptr, NODE_TYPE_TEXT, 0, kTitleDurationMs, kTitleId, sceneId, cameraId, {}};
    // Three lines: director, writer and subtitle, the first two behind their labels. A missing
    // name leaves its label alone on the line. The play title travels separately in params.title.
    args.source = story.labels.director + texts.directorName + "\n" + story.labels.writer + texts.scriptWriter + "\n" +
                  texts.playSubtitle;
    NodeParams params;
    params.posX = 0;
    params.posY = 0;
    params.alignType = 1;
    params.textKind = 0;
    params.title = texts.playTitle;
    // Place and line are 0 because no list element stands behind this entry.
    story.items.push_back(entryOf(NodeKind::TitleCard, std::move(args), std::move(params), 0, 0));
}

void ScenarioDataSource::addTail(const Value& document, int startTime, ParsedStory& story) {
    const FilmTexts texts(document);
    NodeParams params;
    params.playTitle = texts.playTitle;
    params.publisher = stringOr(document, "publisher");
    params.directorName = texts.directorName;
    params.scriptWriter = texts.scriptWriter;
    params.playSubtitle = texts.playSubtitle;
    params.logo = resolveSource(stringOr(document, "logo"), story);
    // The cast is read for the credits alone, so a document read without them gets no findings
    // about "actors" either.
    parseActors(document, params.castLines, story);
    params.labels = story.labels;
    // The credits start together with the last sprite element read. If that starts at 12000 ms,
    // they run to 16000 ms, and as the last entry they also set the film's length.
    NodeArgs args{nullptr, NODE_TYPE_TAIL, startTime, kTailDurationMs, kTailId, 0, 0, {}};
    story.items.push_back(entryOf(NodeKind::Tail, std::move(args), std::move(params), 0, 0));
}

void ScenarioDataSource::parseActors(const Value& document, std::vector<std::string>& castLines, ParsedStory& story) {
    const Value* actors = arrayMember(document, "actors");
    if (!actors) return;
    for (rapidjson::SizeType i = 0; i < actors->Size(); ++i) {
        const Value& actor = (*actors)[i];
        const ElementScope scope("actors", i);
        noteUnknownKeys(actor, KeyedObject::Actor);
        std::string role;
        if (!readString(actor, "role", role)) {
            noteCut(story, "actors", i, actors->Size(), actor, "role");
            break;
        }
        const bool first = i == 0;
        const StoryLabels& labels = story.labels;
        // The label stands before the first role only; later lines are indented with spaces in its
        // place.
        std::string line = (first ? labels.actor : "            ") + role;
        const std::string voicer = stringOr(actor, "voicer");
        // With the default labels, role R and voice actor V give "角色：R  (音: V)" on the first line
        // and "(音：V)" on later ones. Once the document sets "voice", that label is used
        // throughout. An empty voicer puts noVoice alone between the brackets.
        const std::string voice = first && !labels.voiceGiven ? "音: " : labels.voice;
        line += "  (" + (voicer.empty() ? labels.noVoice : voice + voicer) + ")";
        castLines.push_back(line);
    }
}

void ScenarioDataSource::parseLabels(const Value& document, ParsedStory& story) {
    const Value* given = objectMember(document, "labels");
    if (!given) return;
    noteUnknownKeys(*given, KeyedObject::Labels);
    StoryLabels& labels = story.labels;
    const std::pair<const char*, std::string*> keys[] = {
        {"director", &labels.director}, {"writer", &labels.writer}, {"publisher", &labels.publisher},
        {"actor", &labels.actor},       {"voice", &labels.voice},   {"no_voice", &labels.noVoice}};
    for (const auto& [key, label] : keys) {
        // readString leaves the default in place when the key is missing or has the wrong type. An
        // empty string counts as given and so removes the label.
        if (readString(*given, key, *label)) story.labelsGiven.push_back(key);
    }
    labels.voiceGiven =
        std::find(story.labelsGiven.begin(), story.labelsGiven.end(), "voice") != story.labelsGiven.end();
}

void ScenarioDataSource::buildItems() {
    const ParsedStory& story = *m_story;
    // A story that failed before its design size was read leaves the shared base size and this
    // object's empty lists untouched.
    if (!story.hasDesignSize) return;
    BaseNode::sBaseWidth = story.designWidth;
    BaseNode::sBaseHeight = story.designHeight;
    m_bindings.clear();
    for (NodeKind kind : {NodeKind::Picture, NodeKind::Gif, NodeKind::Text, NodeKind::Camera, NodeKind::Animate,
                          NodeKind::Video, NodeKind::TitleCard, NodeKind::Tail, NodeKind::Bgm, NodeKind::Voice}) {
        // The bindings are copied once up front, so a registration that changes on another thread
        // cannot affect items in the middle of the build.
        m_bindings[kind] = NodeFactory::find(kind);
    }
    m_musicList = story.musicList;
    m_voiceList = story.voiceList;
    m_effectList = story.effectList;
    // Taken from the story's entries rather than the built items, so every track gets the film's
    // length although no item exists yet.
    const long long filmMs = story.durationMs();
    for (const StoryEntry& track : story.tracks) {
        NodeArgs args = track.args;
        args.layer = m_pictureLayer;
        NodeParams params = track.params;
        params.filmMs = filmMs;
        // A track without an item is left out of the map, so its number is simply missing there.
        if (auto node = build(track.kind, args, params)) m_audioMap[args.id] = node;
    }
    std::shared_ptr<BaseNode> lastPicture;
    for (const StoryEntry& item : story.items) {
        if (item.sceneMarker) {
            const NodeArgs& args = item.args;
            m_spriteArray.push_back(std::make_shared<BaseNode>(nullptr, NODE_TYPE_SCENE, args.startTime,
                                                               args.duration, args.id, args.sceneId, args.cameraId,
                                                               args.source));
            continue;
        }
        NodeArgs args = item.args;
        args.layer = layerOf(item.kind);
        auto node = build(item.kind, args, item.params);
        if (!node) continue;
        m_spriteArray.push_back(node);
        // Follows the items actually built, so the credits' background is the last picture that
        // exists, not merely the last one in the document.
        if (item.kind == NodeKind::Picture) lastPicture = node;
    }
    if (lastPicture) {
        const NodeBinding& picture = m_bindings[NodeKind::Picture];
        if (picture.markTailBackground) picture.markTailBackground(*lastPicture);
    }
    // Must come after both loops, as it compares voice tracks with each other or with the end of
    // the last item.
    if (story.result.accepted) serialVoice();
    m_bindings.clear();
}
void ScenarioDataSource::serialVoice() {
    // A single track has no other sound to make room for.
    if (m_audioMap.size() <= 1) return;
    const NodeBinding& voice = m_bindings[NodeKind::Voice];
    if (!voice.markFadeOut) return;

    std::vector<BaseNode*> voices;
    for (const auto& entry : m_audioMap) {
        if (entry.second->getType() == NODE_TYPE_VOICE) voices.push_back(entry.second.get());
    }
    if (voices.empty()) return;

    if (m_audioMap.size() == 2) {
        if (m_spriteArray.empty()) return;
        const long long filmEnd = m_spriteArray.back()->getEndTime();
        for (BaseNode* node : voices) {
            // With exactly two tracks, a voice is marked when the film goes on for more than 2000
            // ms after it. If the last item ends at 20000 ms, a voice ending at 17500 leaves 2500
            // and is marked; one ending at 18000 leaves exactly 2000 and is not.
            if (filmEnd - node->getEndTime() > kFadeOutGapMs) voice.markFadeOut(*node);
        }
        return;
    }
    BaseNode* reference = voices.front();
    for (BaseNode* node : voices) {
        if (node->getStartTime() - reference->getStartTime() > kFadeOutGapMs) voice.markFadeOut(*reference);
    }
}
