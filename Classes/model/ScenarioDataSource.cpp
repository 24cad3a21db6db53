#include "ScenarioDataSource.h"

#include <climits>
#include <cmath>
#include <cstdio>

// RapidJSON's parse stack adds an offset to its still-null pointer before the first
// allocation (harmless, the result is only compared); clang's pointer-overflow
// check would stop every parse on it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/error/error.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

#include "common/TavoLog.h"
#include "model/SourcePath.h"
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
constexpr int kDefaultVolumePercent = 50;
// Distance after which a voice should let the music come back up.
constexpr long long kFadeOutGapMs = 2000;

// Where the parse in progress is and where it notes the values it ignores. Set by
// parseJsonData for its own duration on its own thread; the helpers below reach it
// without taking it as an argument.
struct ParseNotes {
    std::vector<std::string>* warnings = nullptr;
    std::string where;  // "sprite element 3"; empty at the root
};
thread_local ParseNotes* tParseNotes = nullptr;

// Values of the wrong JSON type count as missing, so RapidJSON's typed getters are
// only reached after the type has been checked.
void warnWrongType(const char* key) {
    LOGW("value of %s has the wrong type, ignored", key);
    if (!tParseNotes || !tParseNotes->warnings) return;
    const std::string& where = tParseNotes->where;
    tParseNotes->warnings->push_back((where.empty() ? "" : where + ": ") + "\"" + key +
                                     "\" has the wrong type, ignored");
}

// Names the element being read for the notes while it lives.
class ElementScope {
public:
    ElementScope(const char* list, size_t index) {
        if (tParseNotes) tParseNotes->where = std::string(list) + " element " + std::to_string(index);
    }
    ~ElementScope() {
        if (tParseNotes) tParseNotes->where.clear();
    }
    ElementScope(const ElementScope&) = delete;
    ElementScope& operator=(const ElementScope&) = delete;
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
    if (!object.IsObject()) return nullptr;
    auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// Any: a fraction is truncated. Whole: of either sign, a fraction counts as missing.
// NonNegative: a negative or fractional value counts as missing.
enum class IntRange { Any, Whole, NonNegative };

// Integers are 32-bit.
bool readInt(const Value& object, const char* key, IntRange range, int& out) {
    const Value* v = member(object, key);
    if (!v) return false;
    double number = 0;
    if (v->IsInt()) {
        number = v->GetInt();
    } else if (v->IsDouble()) {
        number = v->GetDouble();
        if (range != IntRange::Any && number != std::trunc(number)) {
            warnWrongType(key);
            return false;
        }
        number = std::trunc(number);
    } else {
        warnWrongType(key);
        return false;
    }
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
    out.assign(v->GetString(), v->GetStringLength());
    return true;
}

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

std::string ScenarioParseResult::NegativeValue::describe() const {
    return (where.empty() ? "" : where + ": ") + key + " " + std::to_string(value) + " is negative";
}

void ScenarioDataSource::noteNegative(const std::string& where, const char* key, long long value) {
    if (value < 0) m_result.negatives.push_back({where, key, value});
}

std::string ScenarioParseResult::ListCut::describe() const {
    std::string text = list + " element " + std::to_string(index) + ": \"" + key + "\" " +
                       (wrongType ? "has the wrong type" : "is missing") + "; ";
    if (notRead <= 1) return text + "it was not read";
    if (notRead == 2) return text + "it and the element after it were not read";
    return text + "it and the " + std::to_string(notRead - 1) + " elements after it were not read";
}

int ScenarioDataSource::reject(const std::string& reason) {
    m_result.accepted = false;
    m_result.rejection = reason;
    return -1;
}

int ScenarioDataSource::rejectMissing(const Value& object, const char* key) {
    LOGE("parse %s failed", key);
    const bool present = member(object, key) != nullptr;
    return reject("\"" + std::string(key) + "\" " + (present ? "has the wrong type or value" : "is missing"));
}

void ScenarioDataSource::noteCut(const char* list, size_t index, size_t size, const Value& element,
                                 const char* key) {
    LOGE("parse %s failed", key);
    ScenarioParseResult::ListCut cut;
    cut.list = list;
    cut.index = index;
    cut.notRead = size - index;
    cut.key = key;
    cut.wrongType = member(element, key) != nullptr;
    m_result.cuts.push_back(cut);
    // The element was not read at all: what was noted about its values is said by the cut.
    const std::string prefix = cut.list + " element " + std::to_string(index) + ": ";
    auto& warnings = m_result.warnings;
    while (!warnings.empty() && warnings.back().compare(0, prefix.size(), prefix) == 0) warnings.pop_back();
}

ScenarioDataSource::ScenarioDataSource(engine::Layer* pictureLayer, engine::Layer* textLayer,
                                       engine::Layer* videoLayer)
    : m_pictureLayer(pictureLayer), m_textLayer(textLayer), m_videoLayer(videoLayer) {}

ScenarioDataSource::~ScenarioDataSource() { cleanSpriteArray(); }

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
    auto it = m_bindings.find(kind);
    if (it == m_bindings.end() || !it->second.create) return nullptr;
    return it->second.create(args, params);
}

void ScenarioDataSource::append(const std::shared_ptr<BaseNode>& node) {
    if (node) m_spriteArray.push_back(node);
}

int ScenarioDataSource::parseJsonData(const std::string& filepath, const std::string& jsonContent, bool noTitle,
                                      bool noTail) {
    cleanSpriteArray();
    m_result = ScenarioParseResult{};
    ParseNotes notes;
    notes.warnings = &m_result.warnings;
    tParseNotes = &notes;
    const int result = parseDocument(filepath, jsonContent, noTitle, noTail);
    tParseNotes = nullptr;
    m_result.accepted = result == 0;
    return result;
}

int ScenarioDataSource::parseDocument(const std::string& filepath, const std::string& jsonContent, bool noTitle,
                                      bool noTail) {
    if (filepath.empty() && jsonContent.empty()) {
        LOGE("filepath:%s jsonContent:%s", filepath.c_str(), jsonContent.c_str());
        return reject("no document was given");
    }
    LOGD("ParseJsonData %s", filepath.c_str());

    std::string fileText;
    m_strDocumentPath.clear();
    if (!jsonContent.empty()) {
        LOGD("json data:%s", jsonContent.c_str());
    } else {
        fileText = engine::FileUtils::getInstance()->getStringFromFile(filepath);
        m_strDocumentPath = filepath;
    }
    const std::string& text = jsonContent.empty() ? fileText : jsonContent;
    if (text.empty() || text[0] == '\0') {
        LOGE("parse %s failed", "json");
        m_result.unreadable = true;
        if (!jsonContent.empty()) return reject("the text is empty");
        return reject(engine::FileUtils::getInstance()->isFileExist(filepath) ? filepath + " is empty or unreadable"
                                                                               : filepath + " does not exist");
    }

    rapidjson::Document document;
    // Iterative parsing keeps deeply nested input off the call stack.
    document.Parse<rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError()) {
        LOGD("parse json error:%d\n", static_cast<int>(document.GetParseError()));
        lineAndColumn(text, document.GetErrorOffset(), m_result.syntaxLine, m_result.syntaxColumn);
        m_result.syntaxMessage = syntaxMessage(document.GetParseError());
        return reject("line " + std::to_string(m_result.syntaxLine) + ", column " +
                      std::to_string(m_result.syntaxColumn) + ": " + m_result.syntaxMessage);
    }
    if (!document.IsObject()) {
        LOGE("parse %s failed", "IsObject");
        return reject("the root is not an object");
    }
    if (!readString(document, "version", m_strVersion)) return rejectMissing(document, "version");
    LOGD("version:%s", m_strVersion.c_str());
    int designWidth = 0;
    int designHeight = 0;
    if (!readInt(document, "design_width", IntRange::Whole, designWidth))
        return rejectMissing(document, "design_width");
    if (!readInt(document, "design_height", IntRange::Whole, designHeight))
        return rejectMissing(document, "design_height");
    noteNegative("", "design_width", designWidth);
    noteNegative("", "design_height", designHeight);
    BaseNode::sBaseWidth = designWidth;
    BaseNode::sBaseHeight = designHeight;

    m_bindings.clear();
    for (NodeKind kind : {NodeKind::Picture, NodeKind::Gif, NodeKind::Text, NodeKind::Camera, NodeKind::Animate,
                          NodeKind::Video, NodeKind::TitleCard, NodeKind::Tail, NodeKind::Bgm, NodeKind::Voice}) {
        m_bindings[kind] = NodeFactory::find(kind);
    }

    parseAudio(document);
    const Value* sprites = arrayMember(document, "sprite");
    if (!sprites) return rejectMissing(document, "sprite");
    const int lastStartTime = parseSprites(*sprites, document, noTitle);
    if (!noTail) addTail(document, lastStartTime);
    serialVoice();
    m_bindings.clear();
    return 0;
}

int ScenarioDataSource::parseSprites(const Value& sprites, const Value& document, bool noTitle) {
    int sceneId = 0;
    int cameraId = 0;
    int lastStartTime = -1;
    bool titleAdded = false;
    std::shared_ptr<BaseNode> lastPicture;

    for (rapidjson::SizeType index = 0; index < sprites.Size(); ++index) {
        const Value& element = sprites[index];
        const ElementScope scope("sprite", index);
        NodeArgs args{nullptr, 0, 0, 0, 0, 0, 0, {}};
        const char* missing = nullptr;
        if (!readInt(element, "type", IntRange::Any, args.type)) missing = "type";
        else if (!readInt(element, "start_time", IntRange::Whole, args.startTime)) missing = "start_time";
        else if (!readInt(element, "duration", IntRange::Whole, args.duration)) missing = "duration";
        else if (!readString(element, "source", args.source)) missing = "source";
        else if (!readInt(element, "id", IntRange::Any, args.id)) missing = "id";
        if (missing) {
            noteCut("sprite", index, sprites.Size(), element, missing);
            break;
        }
        noteNegative("sprite " + std::to_string(args.id), "start_time", args.startTime);
        noteNegative("sprite " + std::to_string(args.id), "duration", args.duration);
        lastStartTime = args.startTime;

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
        const Value* locate = priv && args.type != NODE_TYPE_CAMERA ? objectMember(*priv, "locate") : nullptr;
        if (locate) parseCoordinate(*locate, params.posX, params.posY);

        switch (args.type) {
            case NODE_TYPE_PICTURE:
                if (!priv) break;
                args.layer = m_pictureLayer;
                args.source = resolveSource(args.source);
                params.layerLevel = intOr(*priv, "layer_level", IntRange::Any, -1);
                params.background = intOr(*priv, "background", IntRange::Any, 0);
                params.blur = intOr(*priv, "blur", IntRange::Any, 0);
                if (auto picture = build(NodeKind::Picture, args, params)) {
                    append(picture);
                    lastPicture = picture;
                }
                break;
            case NODE_TYPE_GIF:
                if (!priv) break;
                args.layer = m_pictureLayer;
                args.source = resolveSource(args.source);
                append(build(NodeKind::Gif, args, params));
                break;
            case NODE_TYPE_TEXT:
                if (!priv) break;
                args.layer = m_textLayer;
                params.textKind = intOr(*priv, "type", IntRange::Any, 0);
                params.alignType = intOr(*priv, "align_type", IntRange::Any, 1);
                LOGD("source:%s", args.source.c_str());
                append(build(NodeKind::Text, args, params));
                break;
            case NODE_TYPE_CAMERA:
                if (!priv) break;
                args.layer = m_pictureLayer;
                args.duration = kCameraDurationMs;
                params.scale = floatOr(*priv, "scale", 0.0f);
                params.moveToX = intOr(*priv, "moveTo_x", IntRange::Any, 0);
                params.moveToY = intOr(*priv, "moveTo_y", IntRange::Any, 0);
                append(build(NodeKind::Camera, args, params));
                if (!titleAdded && !noTitle) {
                    addTitle(document, sceneId, cameraId);
                    titleAdded = true;
                }
                break;
            case NODE_TYPE_SCENE:
                append(std::make_shared<BaseNode>(nullptr, NODE_TYPE_SCENE, args.startTime, kSceneMarkerDurationMs,
                                                  args.id, sceneId, cameraId, args.source));
                break;
            case NODE_TYPE_ANIMATE:
                if (!priv) break;
                args.layer = m_pictureLayer;
                args.source = resolveSource(args.source);
                params.emojiOnly = intOr(*priv, "emoji_only", IntRange::Any, 0);
                params.scale = floatOr(*priv, "scale", 1.0f);
                append(build(NodeKind::Animate, args, params));
                break;
            case NODE_TYPE_VIDEO:
                args.layer = m_videoLayer;
                args.source = resolveSource(args.source);
                append(build(NodeKind::Video, args, params));
                break;
            default:
                break;
        }
    }

    if (lastPicture) {
        const NodeBinding& picture = m_bindings[NodeKind::Picture];
        if (picture.markTailBackground) picture.markTailBackground(*lastPicture);
    }
    return lastStartTime;
}

std::string ScenarioDataSource::resolveSource(const std::string& name) const {
    if (m_strDocumentPath.empty()) return name;
    const std::string found = resolveSourcePath(m_strDocumentPath, name);
    return found.empty() ? name : found;
}

void ScenarioDataSource::parseCoordinate(const Value& locate, int& x, int& y) {
    x = intOr(locate, "pos_x", IntRange::Any, -1);
    y = intOr(locate, "pos_y", IntRange::Any, -1);
}

void ScenarioDataSource::parseAudio(const Value& document) {
    const Value* tracks = arrayMember(document, "audio");
    if (!tracks) return;
    int trackNumber = 0;
    for (rapidjson::SizeType index = 0; index < tracks->Size(); ++index) {
        const Value& element = (*tracks)[index];
        const ElementScope scope("audio", index);
        NodeArgs args{m_pictureLayer, 0, 0, 0, trackNumber, 0, 0, {}};
        int audioType = 0;
        const char* missing = nullptr;
        if (!readString(element, "source", args.source)) missing = "source";
        else if (!readInt(element, "start_time", IntRange::Whole, args.startTime)) missing = "start_time";
        else if (!readInt(element, "duration", IntRange::Whole, args.duration)) missing = "duration";
        else if (!readInt(element, "type", IntRange::Any, audioType)) missing = "type";
        if (missing) {
            noteCut("audio", index, tracks->Size(), element, missing);
            break;
        }
        noteNegative("audio " + std::to_string(trackNumber), "start_time", args.startTime);
        noteNegative("audio " + std::to_string(trackNumber), "duration", args.duration);
        args.source = resolveSource(args.source);
        NodeParams params;
        params.volume = static_cast<float>(intOr(element, "volume", IntRange::NonNegative, kDefaultVolumePercent)) /
                        100.0f;
        params.audioType = audioType;

        const AudioFileMsg record(args.source, args.startTime, args.duration, static_cast<AUDIO_TYPE>(audioType));
        if (audioType == AUDIO_TYPE_MUSIC) m_musicList.push_back(record);
        else if (audioType == AUDIO_TYPE_VOICE) m_voiceList.push_back(record);
        else m_effectList.push_back(record);

        const bool music = audioType == AUDIO_TYPE_MUSIC;
        args.type = music ? NODE_TYPE_BGM : NODE_TYPE_VOICE;
        if (auto node = build(music ? NodeKind::Bgm : NodeKind::Voice, args, params)) m_audioMap[trackNumber] = node;
        ++trackNumber;
    }
}

void ScenarioDataSource::addTitle(const Value& document, int sceneId, int cameraId) {
    const FilmTexts texts(document);
    NodeArgs args{m_textLayer, NODE_TYPE_TEXT, 0, kTitleDurationMs, kTitleId, sceneId, cameraId, {}};
    args.source = "导演：" + texts.directorName + "\n" + "编剧：" + texts.scriptWriter + "\n" + texts.playSubtitle;
    NodeParams params;
    params.posX = 0;
    params.posY = 0;
    params.alignType = 1;
    params.textKind = 0;
    params.title = texts.playTitle;
    append(build(NodeKind::TitleCard, args, params));
}

void ScenarioDataSource::addTail(const Value& document, int startTime) {
    const FilmTexts texts(document);
    NodeParams params;
    params.playTitle = texts.playTitle;
    params.publisher = stringOr(document, "publisher");
    params.directorName = texts.directorName;
    params.scriptWriter = texts.scriptWriter;
    params.playSubtitle = texts.playSubtitle;
    params.logo = resolveSource(stringOr(document, "logo"));
    parseActors(document, params.castLines);
    const NodeArgs args{m_textLayer, NODE_TYPE_TAIL, startTime, kTailDurationMs, kTailId, 0, 0, {}};
    append(build(NodeKind::Tail, args, params));
}

void ScenarioDataSource::parseActors(const Value& document, std::vector<std::string>& castLines) {
    const Value* actors = arrayMember(document, "actors");
    if (!actors) return;
    for (rapidjson::SizeType i = 0; i < actors->Size(); ++i) {
        const Value& actor = (*actors)[i];
        const ElementScope scope("actors", i);
        std::string role;
        if (!readString(actor, "role", role)) {
            noteCut("actors", i, actors->Size(), actor, "role");
            break;
        }
        const bool first = i == 0;
        std::string line = (first ? "角色：" : "            ") + role;
        const std::string voicer = stringOr(actor, "voicer");
        if (voicer.empty()) line += "  (音：无)";
        else line += (first ? "  (音: " : "  (音：") + voicer + ")";
        castLines.push_back(line);
    }
}

void ScenarioDataSource::serialVoice() {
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
            if (filmEnd - node->getEndTime() > kFadeOutGapMs) voice.markFadeOut(*node);
        }
        return;
    }
    BaseNode* reference = voices.front();
    for (BaseNode* node : voices) {
        if (node->getStartTime() - reference->getStartTime() > kFadeOutGapMs) voice.markFadeOut(*reference);
    }
}
