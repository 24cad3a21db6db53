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

    NodeList& getSpriteData() { return m_spriteArray; }
    AudioMap& getAudioData() { return m_audioMap; }
    // The record lists have the mixer's type, so they can be handed to TavoMergeAudios as they are.
    AudioList& getMusicList() { return m_musicList; }
    AudioList& getVoiceList() { return m_voiceList; }
    AudioList& getAudioEffectList() { return m_effectList; }
    const std::string& getVersion() const { return m_strVersion; }

private:
    void cleanSpriteArray();
    void parseAudio(const rapidjson::Value& document);
    // Reads every "sprite" element up to the first one missing a required key;
    // returns the start time of the last element read, -1 when none was.
    int parseSprites(const rapidjson::Value& sprites, const rapidjson::Value& document, bool noTitle);
    static void parseCoordinate(const rapidjson::Value& locate, int& x, int& y);
    void addTitle(const rapidjson::Value& document, int sceneId, int cameraId);
    void addTail(const rapidjson::Value& document, int startTime);
    static void parseActors(const rapidjson::Value& document, std::vector<std::string>& castLines);
    void serialVoice();
    // The name in the document's folder when it exists there, else the name as given.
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
    std::string m_strSourceDir;  // folder of the document being read, with "/"; empty for JSON text
    engine::Layer* m_pictureLayer;  // borrowed
    engine::Layer* m_textLayer;     // borrowed
    engine::Layer* m_videoLayer;    // borrowed

    // Bindings of the parse in progress: one document is built with one set of classes.
    std::map<NodeKind, NodeBinding> m_bindings;
};
