/*
 * Keeps two descriptions of the story format in step: the JSON schema in docs and the key table
 * behind storyKeys. Both are turned into maps from key to type and compared object by object, then
 * the private objects by sprite type in both directions. A second test checks which key is
 * suggested for a misspelt one.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <set>

#include "model/StoryKeys.h"
#include "support/TestSupport.h"

namespace {

using rapidjson::Value;

// Gives a null value for an absent key; it is static because a reference to it is returned. The
// object passed in must be a JSON object, so in nested calls every key but the outermost has to be
// present.
const Value& at(const Value& object, const char* key) {
    static const Value none;
    const auto member = object.FindMember(key);
    return member == object.MemberEnd() ? none : member->value;
}

// Each key of a schema object's "properties" with its type ("object" for a reference to the position).
std::map<std::string, std::string> schemaKeys(const Value& object) {
    std::map<std::string, std::string> keys;
    const Value& properties = at(object, "properties");
    if (!properties.IsObject()) return keys;
    for (auto property = properties.MemberBegin(); property != properties.MemberEnd(); ++property) {
        const Value& type = at(property->value, "type");
        const Value& reference = at(property->value, "$ref");
        // "?" marks a key with neither a plain type nor that reference, such as a list of types,
        // so it still takes part in the comparison.
        keys[property->name.GetString()] =
            type.IsString() ? type.GetString()
                            : reference.IsString() && std::string(reference.GetString()) == "#/$defs/locate" ? "object" : "?";
    }
    return keys;
}

std::map<std::string, std::string> tableKeys(KeyedObject object) {
    std::map<std::string, std::string> keys;
    for (const StoryKey& key : storyKeys(object)) keys[key.name] = key.jsonType;
    return keys;
}

TEST(StoryKeys, TheSchemaStatesExactlyTheKeysAndTypesOfTheTable) {
    rapidjson::Document schema;
    schema.Parse(testsupport::readFile(std::string(TAVO_SOURCE_DIR) + "/docs/scenario.schema.json").c_str());
    ASSERT_TRUE(schema.IsObject());
    const Value& defs = at(schema, "$defs");
    std::map<int, const Value*> privates;  // by sprite type
    // A branch counts if it tests the sprite type against an integer "const" and its "then"
    // describes a private object. The pointers kept lead into schema, which must outlive them.
    for (const Value& branch : at(at(defs, "sprite"), "allOf").GetArray()) {
        const Value& type = at(at(at(at(branch, "if"), "properties"), "type"), "const");
        const Value& priv = at(at(at(branch, "then"), "properties"), "private");
        if (type.IsInt() && priv.IsObject()) privates[type.GetInt()] = &priv;
    }
    struct Case {
        KeyedObject object;
        const Value* schemaObject;
    };
    const Case cases[] = {
        {KeyedObject::Root, &schema},
        {KeyedObject::Audio, &at(defs, "audio")},
        {KeyedObject::Sprite, &at(defs, "sprite")},
        {KeyedObject::Locate, &at(defs, "locate")},
        {KeyedObject::Actor, &at(at(at(schema, "properties"), "actors"), "items")},
        {KeyedObject::Labels, &at(at(schema, "properties"), "labels")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(keyedObjectName(c.object));
        EXPECT_EQ(schemaKeys(*c.schemaObject), tableKeys(c.object));
    }
    // Every type with a private object, and no other, has one in both.
    std::set<int> typesWithPrivate;
    for (int type = -1; type <= 100; ++type) {
        KeyedObject object;
        if (!privateOfSpriteType(type, object)) continue;
        typesWithPrivate.insert(type);
        SCOPED_TRACE(keyedObjectName(object));
        // Without this stop, indexing the map with an absent type would insert a null pointer,
        // which the next line would dereference.
        ASSERT_TRUE(privates.count(type));
        EXPECT_EQ(schemaKeys(*privates[type]), tableKeys(object));
    }
    // Catches the opposite case: a private object in the schema for a type the table has none for.
    std::set<int> schemaTypes;
    for (const auto& entry : privates) schemaTypes.insert(entry.first);
    EXPECT_EQ(schemaTypes, typesWithPrivate);
}

TEST(StoryKeys, ASlipFindsTheKeyItWasMeantToBe) {
    struct Case {
        KeyedObject object;
        const char* key;
        const char* closest;
    };
    // Lost, added or swapped letters and wrong case still find their key. "volume_percent" gets no
    // suggestion although it contains "volume".
    const Case cases[] = {
        {KeyedObject::Sprite, "start_tme", "start_time"}, {KeyedObject::Sprite, "Type", "type"},
        {KeyedObject::Sprite, "ids", "id"},               {KeyedObject::Root, "playTitel", "playTitle"},
        {KeyedObject::Locate, "posy", "pos_y"},           {KeyedObject::CameraPrivate, "scael", "scale"},
        {KeyedObject::Sprite, "colour", ""},              {KeyedObject::Sprite, "x", ""},
        {KeyedObject::Audio, "volume_percent", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(closestStoryKey(c.object, c.key), c.closest) << c.key;
    EXPECT_TRUE(isStoryKey(KeyedObject::PicturePrivate, "blur"));
    // The same name can be a key in one object and not in another.
    EXPECT_FALSE(isStoryKey(KeyedObject::GifPrivate, "blur"));
}

}  // namespace
