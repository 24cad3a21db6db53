#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BaseNode.h"

// Item kinds the parser builds through construction functions. Each item class
// registers the function for its kind from its own source file, so the parser
// does not depend on the item classes and a kind without a class is skipped.
enum class NodeKind {
    Picture,     // sprite type 2
    Gif,         // sprite type 3
    Text,        // sprite type 5
    Camera,      // sprite type 7
    Animate,     // sprite type 9
    Video,       // sprite type 10
    TitleCard,   // type 5, built from the document's film texts
    Tail,        // type 50, the closing credits
    Bgm,         // type 1, background music
    Voice,       // type 100, voice line or sound effect
};

const char* nodeKindName(NodeKind kind);
// Whether the kind's source names a file or a folder the player opens (not a text).
bool nodeKindOpensItsSource(NodeKind kind);

// Item type numbers of the timeline.
enum NodeType {
    NODE_TYPE_BGM = 1,
    NODE_TYPE_PICTURE = 2,
    NODE_TYPE_GIF = 3,
    NODE_TYPE_TEXT = 5,
    NODE_TYPE_CAMERA = 7,
    NODE_TYPE_SCENE = 8,
    NODE_TYPE_ANIMATE = 9,
    NODE_TYPE_VIDEO = 10,
    NODE_TYPE_TAIL = 50,
    NODE_TYPE_VOICE = 100,
};

// The eight constructor arguments every item class takes.
struct NodeArgs {
    engine::Layer* layer;  // borrowed from the scene
    int type;
    int startTime;
    int duration;
    int id;
    int sceneId;
    int cameraId;
    std::string source;
};

// The words the title card and the credits put before names and around voice
// actors, in the film's language: the document's "labels", these defaults otherwise.
struct StoryLabels {
    std::string director = "导演：";
    std::string writer = "编剧：";
    std::string publisher = "发布：";
    std::string actor = "角色：";     // before the first role
    std::string voice = "音：";      // before a voice actor ("音: " on the first cast line unless the document gives one)
    bool voiceGiven = false;
    std::string noVoice = "音：无";  // a role without a voice actor
};

// What the document says beyond the constructor arguments; each kind's
// construction function hands the fields it uses to its class's setParams.
struct NodeParams {
    int posX = -1;
    int posY = -1;
    // Picture: layer level, background, blur.
    int layerLevel = -1;
    int background = 0;
    int blur = 0;
    // Text and title card: alignment, text kind, title string.
    int alignType = 1;
    int textKind = 0;
    std::string title;
    // Camera: where the picture layer moves and how it scales; frame animation: sprite scale.
    int moveToX = 0;
    int moveToY = 0;
    float scale = 0.0f;
    // Frame animation: take a screenshot when it starts.
    int emojiOnly = 0;
    // Sound: volume as a fraction, audio type of a voice or effect track, and the film's length
    // (-1 when unknown), past which nothing of a voice or effect is decoded ahead.
    float volume = 0.5f;
    int audioType = 0;
    long long filmMs = -1;
    // Credits, in the order the credits item takes them.
    std::string playTitle;
    std::string publisher;
    std::string directorName;
    std::string scriptWriter;
    std::string playSubtitle;
    std::string logo;
    std::vector<std::string> castLines;
    StoryLabels labels;
};

struct NodeBinding {
    // Creates the item and makes its setParams call; null result means no item.
    std::function<std::shared_ptr<BaseNode>(const NodeArgs&, const NodeParams&)> create;
    // Pictures: marks the last picture of the document as the credits' background.
    std::function<void(BaseNode&)> markTailBackground;
    // Voice tracks: lets the background music come back up when the voice ends.
    std::function<void(BaseNode&)> markFadeOut;
};

// Process-wide table of construction functions; safe to use from any thread.
class NodeFactory {
public:
    static void bind(NodeKind kind, NodeBinding binding);
    static void unbind(NodeKind kind);
    // A copy, so the caller can use it while another thread rebinds.
    static NodeBinding find(NodeKind kind);
};

// Binds a kind for the registration's lifetime and restores the previous binding
// afterwards. Item classes keep a static one; tests and tools a scoped one.
class NodeKindRegistration {
public:
    NodeKindRegistration(NodeKind kind, NodeBinding binding);
    ~NodeKindRegistration();
    NodeKindRegistration(const NodeKindRegistration&) = delete;
    NodeKindRegistration& operator=(const NodeKindRegistration&) = delete;

private:
    NodeKind m_kind;
    NodeBinding m_previous;
};
