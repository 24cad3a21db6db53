/*
 * Keeps a table of key names and JSON types for each kind of story object and answers lookups from
 * it. Both isStoryKey and closestStoryKey read the table through storyKeys, so a key added there
 * is at once accepted and offered as a suggestion. The table for a sprite's "private" depends on
 * the sprite's type number, which privateOfSpriteType turns into a KeyedObject first. No function
 * keeps state between calls.
 */
#include "StoryKeys.h"

#include <algorithm>

namespace {

// Each table covers one level: a nested object is a single entry, such as "labels" here, and its
// own keys stand in another table, kLabels.
const std::vector<StoryKey> kRoot = {
    {"version", "string"},      {"design_width", "integer"}, {"design_height", "integer"}, {"audio", "array"},
    {"sprite", "array"},        {"playTitle", "string"},     {"directorName", "string"},   {"scriptWriter", "string"},
    {"playSubtitle", "string"}, {"publisher", "string"},     {"logo", "string"},           {"actors", "array"},
    {"labels", "object"}};
const std::vector<StoryKey> kAudio = {
    {"source", "string"}, {"start_time", "integer"}, {"duration", "integer"}, {"type", "integer"}, {"volume", "integer"}};
const std::vector<StoryKey> kSprite = {{"type", "integer"},   {"start_time", "integer"}, {"duration", "integer"},
                                       {"source", "string"},  {"id", "integer"},         {"private", "object"}};
const std::vector<StoryKey> kLocate = {{"pos_x", "integer"}, {"pos_y", "integer"}};
const std::vector<StoryKey> kActor = {{"role", "string"}, {"voicer", "string"}};
const std::vector<StoryKey> kLabels = {{"director", "string"}, {"writer", "string"}, {"publisher", "string"},
                                       {"actor", "string"},    {"voice", "string"},  {"no_voice", "string"}};
// The same key can be known in one private table and unknown in another: "blur" passes for a
// picture but not for a GIF.
const std::vector<StoryKey> kPicturePrivate = {
    {"locate", "object"}, {"layer_level", "integer"}, {"background", "integer"}, {"blur", "integer"}};
const std::vector<StoryKey> kGifPrivate = {{"locate", "object"}};
const std::vector<StoryKey> kTextPrivate = {{"type", "integer"}, {"align_type", "integer"}, {"locate", "object"}};
const std::vector<StoryKey> kCameraPrivate = {{"scale", "number"}, {"moveTo_x", "integer"}, {"moveTo_y", "integer"}};
const std::vector<StoryKey> kAnimatePrivate = {{"locate", "object"}, {"emoji_only", "integer"}, {"scale", "number"}};

// Levenshtein distance over bytes, kept in a single row: before pass i, row[j] holds the edits
// that turn the first i - 1 bytes of a into the first j bytes of b. "sorce" to "source" gives 1.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before the overwrite, because the next column needs the old value as its
            // diagonal.
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

const std::vector<StoryKey>& storyKeys(KeyedObject object) {
    switch (object) {
        case KeyedObject::Root: return kRoot;
        case KeyedObject::Audio: return kAudio;
        case KeyedObject::Sprite: return kSprite;
        case KeyedObject::Locate: return kLocate;
        case KeyedObject::Actor: return kActor;
        case KeyedObject::Labels: return kLabels;
        case KeyedObject::PicturePrivate: return kPicturePrivate;
        case KeyedObject::GifPrivate: return kGifPrivate;
        case KeyedObject::TextPrivate: return kTextPrivate;
        case KeyedObject::CameraPrivate: return kCameraPrivate;
        case KeyedObject::AnimatePrivate: break;
    }
    return kAnimatePrivate;
}

const char* keyedObjectName(KeyedObject object) {
    switch (object) {
        case KeyedObject::Root: return "the document";
        case KeyedObject::Audio: return "a sound track";
        case KeyedObject::Sprite: return "a sprite";
        case KeyedObject::Locate: return "a locate";
        case KeyedObject::Actor: return "an actor";
        case KeyedObject::Labels: return "the labels";
        case KeyedObject::PicturePrivate: return "a picture's private";
        case KeyedObject::GifPrivate: return "a GIF's private";
        case KeyedObject::TextPrivate: return "a text's private";
        case KeyedObject::CameraPrivate: return "a camera's private";
        case KeyedObject::AnimatePrivate: break;
    }
    return "an animation's private";
}

// On false, object is left as it was, so the result must be checked before object is used.
bool privateOfSpriteType(int type, KeyedObject& object) {
    switch (type) {
        case 2: object = KeyedObject::PicturePrivate; return true;
        case 3: object = KeyedObject::GifPrivate; return true;
        case 5: object = KeyedObject::TextPrivate; return true;
        case 7: object = KeyedObject::CameraPrivate; return true;
        case 9: object = KeyedObject::AnimatePrivate; return true;
        default: return false;
    }
}

// The match is exact, case included: "Source" is unknown in a sprite, and closestStoryKey then
// offers "source".
bool isStoryKey(KeyedObject object, const std::string& key) {
    const auto& keys = storyKeys(object);
    return std::any_of(keys.begin(), keys.end(), [&](const StoryKey& known) { return key == known.name; });
}

std::string closestStoryKey(KeyedObject object, const std::string& key) {
    std::string closest;
    size_t best = 3;  // more edits than this is another word, not a slip
    for (const StoryKey& known : storyKeys(object)) {
        const size_t distance = editDistance(key, known.name);
        // The second test holds back short keys: "ip" is one edit from "id", but 1 * 2 < 2 fails,
        // while "sorce" passes with 2 < 5. The strict distance < best keeps the first of equals,
        // so "pos_z" in a locate yields "pos_x".
        if (distance < best && distance * 2 < std::max<size_t>(key.size(), 1)) {
            best = distance;
            closest = known.name;
        }
    }
    return closest;
}
