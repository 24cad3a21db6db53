#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "NodeFactory.h"
#include "common/AudioFileMsg.h"

// What one parse found, in words a user can act on.
struct ScenarioParseResult {
    // A list whose reading stopped early at an element that lacks a required value
    // (missing or of the wrong type): that element and every one after it were not read.
    struct ListCut {
        std::string list;      // "sprite", "audio" or "actors"
        size_t index = 0;      // 0-based index of the element where reading stopped
        size_t notRead = 0;    // elements not read, that one included
        std::string key;       // the required key
        bool wrongType = false;  // present with the wrong JSON type, not missing

        // "sprite element 3"
        std::string where() const;
        // "\"start_time\" has the wrong type; it and the 7 elements after it were not read"
        std::string problem() const;
        // where() + ": " + problem()
        std::string describe() const;
    };
    // A value of the wrong JSON type that was ignored (the default was used).
    struct IgnoredValue {
        std::string list;  // the list of the element holding it; empty at the root
        size_t index = 0;  // 0-based index of that element
        std::string key;

        std::string where() const;  // "sprite element 3"; empty at the root
        std::string problem() const;  // "\"blur\" has the wrong type, ignored"
    };

    // A key the document format does not have, where it was found.
    struct UnknownKey {
        std::string list;  // the list of the element holding it; empty at the root
        size_t index = 0;  // 0-based index of that element
        std::string key;
        std::string object;   // what holds it, in words: "a sprite", "a picture's private"
        std::string closest;  // the known key it is probably meant to be; "" when none is near

        // "\"start_tme\" is not a key of a sprite; did you mean \"start_time\"?"
        std::string problem() const;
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
    // Values of the wrong JSON type that were ignored, in document order; `warnings` says the same in words.
    std::vector<IgnoredValue> ignored;
    std::vector<UnknownKey> unknownKeys;  // in document order
    // A "sprite" element read whole that made no item: a type the player has no item for, or
    // one without the "private" it needs.
    struct Unshown {
        size_t index = 0;  // 0-based index in "sprite"
        int type = 0;
        bool lacksPrivate = false;
    };
    std::vector<Unshown> unshown;
    std::vector<std::string> warnings;
};

// One timeline item or sound track as the document gives it, before any item
// object exists. The layer of `args` is null: whoever builds the item gives it.
struct StoryEntry {
    bool sceneMarker = false;  // type 8: the parser's own plain item; `kind` is meaningless then
    NodeKind kind = NodeKind::Picture;
    NodeArgs args{nullptr, 0, 0, 0, 0, 0, 0, {}};
    NodeParams params;
    size_t place = 0;  // 1-based place of its element in "sprite" or "audio"; 0 for the title card and credits
    int line = 0;      // line of that element in the text; 0 when none

    // "picture", "credits", "scene" ... (nodeKindName; sound tracks: audioTypeName of params.audioType).
    const char* kindName() const;
    long long startMs() const { return args.startTime; }
    long long endMs() const { return static_cast<long long>(args.startTime) + args.duration; }
};

// A whole document read into data: what the player builds its items from and
// what the tools list and check. Made once per document by
// ScenarioDataSource::readStory; never changed afterwards, so any thread may read it.
struct ParsedStory {
    ScenarioParseResult result;
    std::string documentPath;  // the file read; empty for a document given as text
    bool noTitle = false;      // read without the title card
    bool noTail = false;       // read without the credits
    std::string version;
    bool hasDesignSize = false;  // the parse got as far as the design size
    int designWidth = 0;
    int designHeight = 0;
    // The title card's and the credits' labels (the document's "labels", else the defaults)
    // and the keys of "labels" the document gave, in the schema's order.
    StoryLabels labels;
    std::vector<std::string> labelsGiven;
    std::vector<StoryEntry> items;   // in play order, the title card and credits included
    std::vector<StoryEntry> tracks;  // sound tracks in document order; args.id is the running number
    std::list<AudioFileMsg> musicList, voiceList, effectList;
    // 1-based line of each element of the lists "sprite", "audio" and "actors", read or not.
    std::map<std::string, std::vector<int>> elementLines;
    // The "id" of each "sprite" element that has an integer one, read or not, by 0-based index.
    std::map<size_t, int> spriteIds;

    // The film's length: the end of the last item that is not a camera move.
    long long durationMs() const;
    // Line of element `index` (0-based) of `list`; 0 when unknown.
    int lineOf(const std::string& list, size_t index) const;
};
