#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/fwd.h>

#include "common/AudioFileMsg.h"
#include "BaseNode.h"
#include "NodeFactory.h"

// What one parse found, in words a user can act on. Filled by every parseJsonData call.
struct ScenarioParseResult {
    // A list whose reading stopped early at an element that lacks a required value
    // (missing or of the wrong type): that element and every one after it were not read.
    struct ListCut {
        std::string list;      // "sprite", "audio" or "actors"
        size_t index = 0;      // 0-based index of the element where reading stopped
        size_t notRead = 0;    // elements not read, that one included
        std::string key;       // the required key
        bool wrongType = false;  // present with the wrong JSON type, not missing

        // "sprite element 3: \"start_time\" has the wrong type; it and the 7 elements after it were not read"
        std::string describe() const;
    };

    bool accepted = false;
    // Why the document was rejected (empty when accepted), for example
    // "line 12, column 5: missing a comma or '}' after an object member" or "the root is not an object".
    std::string rejection;
    // A JSON syntax error's 1-based position and RapidJSON's message (line 0 when there was none).
    int syntaxLine = 0;
    int syntaxColumn = 0;
    std::string syntaxMessage;
    bool unreadable = false;  // the file was missing, unreadable or empty
    std::vector<ListCut> cuts;
    // Values of the wrong JSON type that were ignored (the defaults were used), in document order.
    std::vector<std::string> warnings;

    // A time or size below zero, read as it is (an item starting before 0 starts at once, one
    // of negative length never plays).
    struct NegativeValue {
        std::string where;  // "sprite 31" (the element's id), "audio 2" (the track's number); empty at the root
        std::string key;
        long long value = 0;

        // "sprite 31: duration -3000 is negative"
        std::string describe() const;
    };
    std::vector<NegativeValue> negatives;  // in document order
};

// Reads a scenario document into timeline items: the item list (what is shown),
// the audio map (what is heard) and the music, voice and effect records the mixer
// takes. Items are built through the construction functions of NodeFactory; scene
// markers are built here. Owned by TavoCore, which calls it on the core thread.
class ScenarioDataSource {
public:
    using NodeList = std::vector<std::shared_ptr<BaseNode>>;
    using AudioMap = std::map<int, std::shared_ptr<BaseNode>>;
    using AudioList = std::list<AudioFileMsg>;

    // The layers are borrowed from the scene, which outlives the data source; any may be null.
    ScenarioDataSource(engine::Layer* pictureLayer, engine::Layer* textLayer, engine::Layer* videoLayer);
    ~ScenarioDataSource();
    ScenarioDataSource(const ScenarioDataSource&) = delete;
    ScenarioDataSource& operator=(const ScenarioDataSource&) = delete;

    // Replaces everything with the document given as JSON text or, when that is
    // empty, as a file path. Returns 0 when accepted, -1 when rejected (logged).
    // Relative media names of a document read from a file are taken from the
    // document's folder when they exist there, otherwise as given (the working
    // directory), so a story folder plays from anywhere.
    int parseJsonData(const std::string& filepath, const std::string& jsonContent, bool noTitle, bool noTail);

    // What the last parseJsonData found: why it rejected the document, the lists it cut short, the values it ignored.
    const ScenarioParseResult& getParseResult() const { return m_result; }

    NodeList& getSpriteData() { return m_spriteArray; }
    AudioMap& getAudioData() { return m_audioMap; }
    // The record lists have the mixer's type, so they can be handed to TavoMergeAudios as they are.
    AudioList& getMusicList() { return m_musicList; }
    AudioList& getVoiceList() { return m_voiceList; }
    AudioList& getAudioEffectList() { return m_effectList; }
    const std::string& getVersion() const { return m_strVersion; }

private:
    void cleanSpriteArray();
    int parseDocument(const std::string& filepath, const std::string& jsonContent, bool noTitle, bool noTail);
    void parseAudio(const rapidjson::Value& document);
    // Reads every "sprite" element up to the first one missing a required key;
    // returns the start time of the last element read, -1 when none was.
    int parseSprites(const rapidjson::Value& sprites, const rapidjson::Value& document, bool noTitle);
    static void parseCoordinate(const rapidjson::Value& locate, int& x, int& y);
    void addTitle(const rapidjson::Value& document, int sceneId, int cameraId);
    void addTail(const rapidjson::Value& document, int startTime);
    void parseActors(const rapidjson::Value& document, std::vector<std::string>& castLines);
    void serialVoice();
    // The name in the document's folder when it exists there (resolveSourcePath), else the name as given.
    std::string resolveSource(const std::string& name) const;

    // Builds one item of `kind` with the binding taken when this parse began;
    // null when the kind has no construction function.
    std::shared_ptr<BaseNode> build(NodeKind kind, const NodeArgs& args, const NodeParams& params);
    void append(const std::shared_ptr<BaseNode>& node);

    NodeList m_spriteArray;
    AudioMap m_audioMap;
    AudioList m_musicList;
    AudioList m_voiceList;
    AudioList m_effectList;
    std::string m_strVersion;
    std::string m_strDocumentPath;  // the document being read; empty for JSON text
    engine::Layer* m_pictureLayer;  // borrowed
    engine::Layer* m_textLayer;     // borrowed
    engine::Layer* m_videoLayer;    // borrowed

    int reject(const std::string& reason);
    int rejectMissing(const rapidjson::Value& object, const char* key);
    void noteCut(const char* list, size_t index, size_t size, const rapidjson::Value& element, const char* key);
    void noteNegative(const std::string& where, const char* key, long long value);

    ScenarioParseResult m_result;
    // Bindings of the parse in progress: one document is built with one set of classes.
    std::map<NodeKind, NodeBinding> m_bindings;
};
