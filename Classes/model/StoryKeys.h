#pragma once

#include <string>
#include <vector>

// The keys a story document has, by the object that holds them, with their JSON types: the one
// table the parser checks documents against (an unknown key is a finding, with the closest known
// key) and that docs/scenario.schema.json states (a test compares the two).
enum class KeyedObject {
    Root,
    Audio,           // an element of "audio"
    Sprite,          // an element of "sprite"
    Locate,          // "locate" of a "private"
    Actor,           // an element of "actors"
    Labels,          // "labels"
    PicturePrivate,  // "private" of sprite type 2
    GifPrivate,      // type 3
    TextPrivate,     // type 5
    CameraPrivate,   // type 7
    AnimatePrivate,  // type 9
};

struct StoryKey {
    const char* name;
    const char* jsonType;  // as the schema names it: "string", "integer", "number", "object", "array"
};

// Every key of the object, in the order the format lists them.
const std::vector<StoryKey>& storyKeys(KeyedObject object);
// The object in words, for findings: "the document", "a sprite", "a picture's private" ...
const char* keyedObjectName(KeyedObject object);
// The "private" object of a sprite type; false for a type that has none.
bool privateOfSpriteType(int type, KeyedObject& object);
bool isStoryKey(KeyedObject object, const std::string& key);
// The known key closest to `key` by edit distance, when it is near enough to be a slip (at most
// 2 edits, and fewer than half the key's length); "" when none is.
std::string closestStoryKey(KeyedObject object, const std::string& key);
