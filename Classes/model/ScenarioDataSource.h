#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/fwd.h>

#include "BaseNode.h"
#include "NodeFactory.h"
#include "ParsedStory.h"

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
    // directory), so a story folder plays from anywhere. readStory, then setStory.
    int parseJsonData(const std::string& filepath, const std::string& jsonContent, bool noTitle, bool noTail);

    // Reads a document into data without building any item; any thread. What the
    // tools list and check, and what setStory builds the items from, so a program
    // that does both reads the document once.
    static std::shared_ptr<const ParsedStory> readStory(const std::string& filepath, const std::string& jsonContent,
                                                        bool noTitle, bool noTail);
    // Replaces everything with the items of a document read before: the design size
    // of BaseNode, the item list, the audio map and the record lists. Returns 0 when
    // the story was accepted, -1 when not; a rejected story builds what it holds.
    int setStory(std::shared_ptr<const ParsedStory> story);

    // The story the items were last built from (an empty, rejected one before any).
    const std::shared_ptr<const ParsedStory>& getStory() const { return m_story; }
    // What the last parse found: why it rejected the document, the lists it cut short, the values it ignored.
    const ScenarioParseResult& getParseResult() const { return m_story->result; }

    NodeList& getSpriteData() { return m_spriteArray; }
    AudioMap& getAudioData() { return m_audioMap; }
    // The record lists have the mixer's type, so they can be handed to TavoMergeAudios as they are.
    AudioList& getMusicList() { return m_musicList; }
    AudioList& getVoiceList() { return m_voiceList; }
    AudioList& getAudioEffectList() { return m_effectList; }
    const std::string& getVersion() const { return m_story->version; }

private:
    void cleanSpriteArray();
    // The reading steps fill `story`; they touch no item and no process-wide value.
    static int parseDocument(const std::string& filepath, const std::string& jsonContent, bool noTitle, bool noTail,
                             ParsedStory& story);
    static void parseAudio(const rapidjson::Value& document, ParsedStory& story);
    // Reads every "sprite" element up to the first one missing a required key;
    // returns the start time of the last element read, -1 when none was.
    static int parseSprites(const rapidjson::Value& sprites, const rapidjson::Value& document, bool noTitle,
                            ParsedStory& story);
    static void parseCoordinate(const rapidjson::Value& locate, int& x, int& y);
    static void addTitle(const rapidjson::Value& document, int sceneId, int cameraId, ParsedStory& story);
    static void addTail(const rapidjson::Value& document, int startTime, ParsedStory& story);
    static void parseActors(const rapidjson::Value& document, std::vector<std::string>& castLines, ParsedStory& story);
    static void parseLabels(const rapidjson::Value& document, ParsedStory& story);
    // The name in the document's folder when it exists there (resolveSourcePath), else the name as given.
    static std::string resolveSource(const std::string& name, const ParsedStory& story);
    static int reject(ParsedStory& story, const std::string& reason);
    static int rejectMissing(ParsedStory& story, const rapidjson::Value& object, const char* key);
    static void noteCut(ParsedStory& story, const char* list, size_t index, size_t size,
                        const rapidjson::Value& element, const char* key);

    // Builds the items of m_story with the bindings of NodeFactory taken when it begins.
    void buildItems();
    void serialVoice();
    // Builds one item of `kind` with the binding taken when the build began;
    // null when the kind has no construction function.
    std::shared_ptr<BaseNode> build(NodeKind kind, const NodeArgs& args, const NodeParams& params);
    engine::Layer* layerOf(NodeKind kind) const;

    NodeList m_spriteArray;
    AudioMap m_audioMap;
    AudioList m_musicList;
    AudioList m_voiceList;
    AudioList m_effectList;
    std::shared_ptr<const ParsedStory> m_story;
    engine::Layer* m_pictureLayer;  // borrowed
    engine::Layer* m_textLayer;     // borrowed
    engine::Layer* m_videoLayer;    // borrowed

    // Bindings of the build in progress: one document is built with one set of classes.
    std::map<NodeKind, NodeBinding> m_bindings;
};
