/*
 * Feeds story documents to the data source as JSON text and checks the items, sound tracks, log
 * lines and parse result that come out. Small helpers assemble the JSON, parse() hands it over,
 * and listing() turns the item list into one line that is compared as text. The data source is
 * reused within a test, so a parse has to replace what the one before left. The design size is the
 * exception to watch: it is static and shared by all nodes, so the fixture resets it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "engine/platform/FileUtils.h"
#include "engine/scene/Layer.h"
#include "model/OutlineNode.h"
#include "model/ScenarioDataSource.h"
#include "support/TestSupport.h"

namespace {

// A document with the required root keys around the given "sprite" text and extra root members.
std::string doc(const std::string& sprites, const std::string& extra = "") {
    // The extra members go in front of "sprite", so a non-empty text has to end with its own
    // comma.
    return R"({"version":"1.0","design_width":960,"design_height":540,)" + extra + R"("sprite":[)" + sprites +
           "]}";
}

// The source is derived from the id: id 30 gets "s30". The private text is inserted as it is, so
// it can be malformed on purpose, and an empty one leaves the key out.
std::string sprite(int type, int start, int duration, int id, const std::string& priv = "{}") {
    std::ostringstream s;
    s << R"({"type":)" << type << R"(,"start_time":)" << start << R"(,"duration":)" << duration
      << R"(,"source":"s)" << id << R"(","id":)" << id;
    if (!priv.empty()) s << R"(,"private":)" << priv;
    s << "}";
    return s.str();
}

// The cast is to a reference, so an item of another class, such as a scene marker, throws
// std::bad_cast and fails the test instead of giving a null pointer.
const OutlineNode& outline(const std::shared_ptr<BaseNode>& node) { return dynamic_cast<const OutlineNode&>(*node); }

// "kind id/scene/camera start-end" for every item, in list order.
std::string listing(ScenarioDataSource& source) {
    std::string out;
    for (const auto& item : source.getSpriteData()) {
        // Scene markers are not outline nodes; the cast gives null for them and they are listed as
        // "scene". A picture with id 30 from 0 lasting 10 reads "picture 30/0/0 0-10", and a
        // negative end gives two dashes, as in "0--1".
        const auto* node = dynamic_cast<const OutlineNode*>(item.get());
        if (!out.empty()) out += " | ";
        out += std::string(node ? nodeKindName(node->getKind()) : "scene") + " " + std::to_string(item->getId()) +
               "/" + std::to_string(item->getSceneId()) + "/" + std::to_string(item->getCameraId()) + " " +
               std::to_string(item->getStartTime()) + "-" + std::to_string(item->getEndTime());
    }
    return out;
}

class ScenarioDataSourceTest : public ::testing::Test {
protected:
    // Title card and credits are off unless a test asks for them, so by default the list holds
    // nothing but the document's own items.
    int parse(const std::string& json, bool noTitle = true, bool noTail = true) {
        return source.parseJsonData("", json, noTitle, noTail);
    }

    ~ScenarioDataSourceTest() override {
        // Parsing writes the design size into statics of the node class. Some tests leave other or
        // even negative sizes there, which would leak into later tests.
        BaseNode::sBaseWidth = 960;
        BaseNode::sBaseHeight = 540;
    }

    testsupport::LogCapture log;
    OutlineKinds kinds;
    // Declared after the kinds, so it is destroyed before them.
    ScenarioDataSource source{nullptr, nullptr, nullptr};
};

TEST_F(ScenarioDataSourceTest, RejectsDocumentsWithTheirReason) {
    struct Case {
        const char* name;
        std::string json;
        std::string message;
    };
    // The zero byte case passes its length explicitly, because a string built from that literal
    // alone would stop at the zero and be empty, which is the case before it.
    const Case cases[] = {
        {"empty text", "", "ERROR filepath: jsonContent:"},
        {"zero byte", std::string("\0{}", 3), "ERROR parse json failed"},
        {"syntax", R"({"version":)", "DEBUG parse json error:"},
        // RapidJSON's code for a text without a value.
        {"only white space", " \n", "DEBUG parse json error:1\n"},
        {"not an object", "[1,2]", "ERROR parse IsObject failed"},
        {"no version", R"({"design_width":1,"design_height":1,"sprite":[]})", "ERROR parse version failed"},
        {"no width", R"({"version":"1","design_height":1,"sprite":[]})", "ERROR parse design_width failed"},
        {"no height", R"({"version":"1","design_width":1,"sprite":[]})", "ERROR parse design_height failed"},
        {"no sprite", R"({"version":"1","design_width":1,"design_height":1})", "ERROR parse sprite failed"},
        {"version not a string", R"({"version":1,"design_width":1,"design_height":1,"sprite":[]})",
         "ERROR parse version failed"},
        {"sprite not an array", R"({"version":"1","design_width":1,"design_height":1,"sprite":{}})",
         "ERROR parse sprite failed"},
        {"fractional width", R"({"version":"1","design_width":9.5,"design_height":1,"sprite":[]})",
         "ERROR parse design_width failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log collects across parses, so it is emptied here to make sure the message found
        // below belongs to this case.
        log.clear();
        EXPECT_EQ(parse(c.json), -1);
        EXPECT_TRUE(log.contains(c.message));
        EXPECT_TRUE(source.getSpriteData().empty());
    }
}

TEST_F(ScenarioDataSourceTest, MissingSpriteKeepsTheSoundTracksAndTheDesignSize) {
    ASSERT_EQ(parse(doc("")), 0);
    ASSERT_EQ(parse(R"({"version":"2","design_width":720,"design_height":1280,
        "audio":[{"source":"a.mp3","start_time":0,"duration":10,"type":0}]})"),
              -1);
    // A return of -1 does not mean that nothing changed. Sizes and sound tracks are taken before
    // the absence of "sprite" ends the parse, so they already hold the rejected document's values.
    EXPECT_EQ(source.getAudioData().size(), 1u);
    EXPECT_EQ(source.getMusicList().size(), 1u);
    EXPECT_EQ(BaseNode::sBaseWidth.load(), 720);
    EXPECT_EQ(BaseNode::sBaseHeight.load(), 1280);
}

TEST_F(ScenarioDataSourceTest, TitleCardAndCreditsFollowTheirRules) {
    struct Case {
        const char* name;
        std::string sprites;
        bool noTitle;
        bool noTail;
        std::string expected;
    };
    const std::string camera = sprite(7, 0, 5, 20);
    // Without "private" no camera item is made, but later items still carry id 21 as their camera.
    const std::string bareCamera = sprite(7, 0, 5, 21, "");
    // The credits last 4000 and begin where the last element read begins, not where it ends: a
    // picture at 100-110 gives 100-4100. With no element the start is -1, hence -1-3999. The title
    // card has id 1 and lasts 1500, the credits have id 2.
    const Case cases[] = {
        {"empty sprite: only credits at -1", "", false, false, "credits 2/0/0 -1-3999"},
        {"no camera: no title", sprite(2, 0, 100, 30), false, false,
         "picture 30/0/0 0-100 | credits 2/0/0 0-4000"},
        {"camera without private: no item, no title, still the camera id",
         bareCamera + "," + sprite(2, 100, 100, 30), false, true, "picture 30/0/21 100-200"},
        {"title after the first camera only", camera + "," + sprite(2, 0, 100, 30) + "," + sprite(7, 50, 5, 22),
         false, true,
         "camera 20/0/20 0-1000 | title 1/0/20 0-1500 | picture 30/0/20 0-100 | camera 22/0/22 50-1050"},
        {"noTitle and noTail: the document's items only", camera + "," + sprite(2, 0, 100, 30), true, true,
         "camera 20/0/20 0-1000 | picture 30/0/20 0-100"},
        {"scene and camera ids carried on", sprite(8, 0, 9, 40) + "," + sprite(2, 0, 10, 30) + "," + camera + "," +
                                                sprite(8, 200, 9, 41) + "," + sprite(3, 300, 10, 31),
         true, true,
         "scene 40/40/0 0-100 | picture 30/40/0 0-10 | camera 20/40/20 0-1000 | scene 41/41/20 200-300 | "
         "gif 31/41/20 300-310"},
        {"types 7 and 8 have fixed durations", sprite(7, 10, 1, 20) + "," + sprite(8, 10, 99999, 40), true, true,
         "camera 20/0/20 10-1010 | scene 40/40/20 10-110"},
        {"unlisted types and missing private are skipped",
         sprite(4, 0, 1, 50) + "," + sprite(5, 0, 1, 51, "") + "," + sprite(9, 0, 1, 52, "") + "," +
             sprite(10, 0, 1, 53, ""),
         true, true, "video 53/0/0 0-1"},
        {"missing id stops the read; credits start with the element before",
         sprite(2, 100, 10, 30) + R"(,{"type":2,"start_time":700,"duration":1,"source":"x","private":{}},)" +
             sprite(2, 900, 10, 31),
         true, false, "picture 30/0/0 100-110 | credits 2/0/0 100-4100"},
    };
    // A case's expected line names all items in order, so an extra or misplaced one fails just as
    // a missing one does.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(parse(doc(c.sprites), c.noTitle, c.noTail), 0);
        EXPECT_EQ(listing(source), c.expected);
    }
}

TEST_F(ScenarioDataSourceTest, MissingSpriteKeyIsNamedAndEndsTheRead) {
    for (const char* key : {"type", "start_time", "duration", "source", "id"}) {
        SCOPED_TRACE(key);
        std::string element = sprite(2, 5, 10, 33);
        const std::string quoted = std::string("\"") + key + "\"";
        // Renaming the key keeps the JSON well formed, so the failure comes from the missing
        // member and not from the syntax. The helper writes all five keys, so the search finds
        // each of them.
        element.replace(element.find(quoted), quoted.size(), "\"other\"");
        log.clear();
        // A missing key still returns 0: the document is accepted with the items before the broken
        // element. Item 34 is complete, but it comes after the break and must not appear.
        ASSERT_EQ(parse(doc(sprite(2, 0, 10, 30) + "," + element + "," + sprite(2, 9, 10, 34))), 0);
        EXPECT_TRUE(log.contains(std::string("parse ") + key + " failed"));
        EXPECT_EQ(listing(source), "picture 30/0/0 0-10");
    }
}

TEST_F(ScenarioDataSourceTest, TitleCardAndCreditsCarryTheFilmTexts) {
    const std::string extra = R"("playTitle":"T","directorName":"D","playSubtitle":"S","publisher":"P","logo":"l.png",
        "actors":[{"role":"Wolf","voicer":"Cy"},{"role":"Girl"},{"role":"Owl","voicer":"Di"},{"role":"Fox","voicer":""}],)";
    ASSERT_EQ(parse(doc(sprite(7, 0, 1, 20), extra), false, false), 0);
    const auto& items = source.getSpriteData();
    // The camera, the title card that follows the first camera, and the credits.
    ASSERT_EQ(items.size(), 3u);

    const auto& title = outline(items[1]);
    EXPECT_EQ(title.getKind(), NodeKind::TitleCard);
    EXPECT_EQ(title.getType(), 5);
    // The script writer is not in the document. Its label still gets a line with nothing after it,
    // and the subtitle follows on a line of its own.
    EXPECT_EQ(title.getSource(), "导演：D\n编剧：\nS");
    EXPECT_EQ(title.getParams().title, "T");
    EXPECT_EQ(title.getParams().alignType, 1);
    EXPECT_EQ(title.getParams().textKind, 0);
    EXPECT_EQ(title.getParams().posX, 0);

    const auto& tail = outline(items[2]);
    EXPECT_EQ(tail.getType(), 50);
    EXPECT_EQ(tail.getParams().playTitle, "T");
    EXPECT_EQ(tail.getParams().directorName, "D");
    EXPECT_EQ(tail.getParams().scriptWriter, "");
    EXPECT_EQ(tail.getParams().playSubtitle, "S");
    EXPECT_EQ(tail.getParams().publisher, "P");
    EXPECT_EQ(tail.getParams().logo, "l.png");
    // Just the first line carries the cast label; the others are indented with spaces. A voicer
    // that is absent and one that is empty both give the text for no voice. The colon of the first
    // line's voice label differs from that of the later lines, so the strings have to match
    // exactly.
    const std::vector<std::string> cast = {"角色：Wolf  (音: Cy)", "            Girl  (音：无)",
                                           "            Owl  (音：Di)", "            Fox  (音：无)"};
    EXPECT_EQ(tail.getParams().castLines, cast);
}

TEST_F(ScenarioDataSourceTest, TheDocumentsLabelsStandWhereTheDefaultsStood) {
    const std::string actors = R"("directorName":"D","scriptWriter":"W","publisher":"P",
        "actors":[{"role":"Wolf","voicer":"Cy"},{"role":"Girl"},{"role":"Owl","voicer":"Di"}],)";
    struct Case {
        const char* name;
        std::string labels;
        std::string titleSource;
        std::vector<std::string> cast;
        std::string publisher;
        std::vector<std::string> given;
    };
    // The last list in a case holds the labels taken from the document. A label counts there only
    // if its value is a string: with a number for "writer" the default text stays in use and the
    // list remains empty.
    const Case cases[] = {
        {"all six",
         R"("labels":{"director":"Directed by ","writer":"Written by ","publisher":"Published by ","actor":"Cast: ",
                      "voice":"voice: ","no_voice":"no voice"},)",
         "Directed by D\nWritten by W\n",
         {"Cast: Wolf  (voice: Cy)", "            Girl  (no voice)", "            Owl  (voice: Di)"},
         "Published by ",
         {"director", "writer", "publisher", "actor", "voice", "no_voice"}},
        {"one, the others their defaults", R"("labels":{"director":"By "},)", "By D\n编剧：W\n",
         {"角色：Wolf  (音: Cy)", "            Girl  (音：无)", "            Owl  (音：Di)"}, "发布：", {"director"}},
        {"a label of the wrong type is ignored", R"("labels":{"writer":7},)", "导演：D\n编剧：W\n",
         {"角色：Wolf  (音: Cy)", "            Girl  (音：无)", "            Owl  (音：Di)"}, "发布：", {}},
        {"none", "", "导演：D\n编剧：W\n",
         {"角色：Wolf  (音: Cy)", "            Girl  (音：无)", "            Owl  (音：Di)"}, "发布：", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(parse(doc(sprite(7, 0, 1, 20), actors + c.labels), false, false), 0);
        const auto& items = source.getSpriteData();
        ASSERT_EQ(items.size(), 3u);
        // These documents have no subtitle, so the title text ends right after the line break that
        // follows the writer.
        EXPECT_EQ(outline(items[1]).getSource(), c.titleSource);
        const NodeParams& tail = outline(items[2]).getParams();
        EXPECT_EQ(tail.castLines, c.cast);
        EXPECT_EQ(tail.labels.publisher, c.publisher);
        // The credits and the story both hold the label texts, and both must agree with what the
        // document gave.
        EXPECT_EQ(source.getStory()->labels.publisher, c.publisher);
        EXPECT_EQ(source.getStory()->labelsGiven, c.given);
    }
    // The warnings are those of the latest parse, here the case without labels, so the wrong-typed
    // label of the case before must no longer be reported. The parse below brings it back as the
    // sole warning.
    EXPECT_EQ(source.getParseResult().warnings.size(), 0u);
    ASSERT_EQ(parse(doc(sprite(7, 0, 1, 20), R"("labels":{"writer":7},)"), false, false), 0);
    EXPECT_EQ(source.getParseResult().warnings, std::vector<std::string>{"\"writer\" has the wrong type, ignored"});
}

TEST_F(ScenarioDataSourceTest, ItemParametersAndDefaults) {
    const std::string sprites =
        sprite(2, 0, 1, 30, R"({"locate":{"pos_x":12},"blur":1,"layer_level":3})") + "," +
        sprite(2, 0, 1, 31, "{}") + "," + sprite(5, 0, 1, 32, "{}") + "," +
        sprite(5, 0, 1, 33, R"({"type":2,"align_type":0,"locate":{"pos_x":4,"pos_y":5}})") + "," +
        sprite(7, 0, 1, 34, R"({"scale":1.5,"moveTo_x":-20,"moveTo_y":7})") + "," +
        sprite(9, 0, 1, 35, R"({"emoji_only":1,"locate":{"pos_x":1,"pos_y":2}})");
    ASSERT_EQ(parse(doc(sprites)), 0);
    const auto& items = source.getSpriteData();
    ASSERT_EQ(items.size(), 6u);
    // A position is read per coordinate: "pos_x" is given as 12, while the absent "pos_y" keeps
    // its default of -1.
    const NodeParams& picture = outline(items[0]).getParams();
    EXPECT_EQ(picture.posX, 12);
    EXPECT_EQ(picture.posY, -1);
    EXPECT_EQ(picture.blur, 1);
    EXPECT_EQ(picture.layerLevel, 3);
    // An empty "private" object is enough for an item to be built. Position and layer level then
    // stay at -1, which stands for values that were not given.
    EXPECT_EQ(outline(items[1]).getParams().posX, -1);
    EXPECT_EQ(outline(items[1]).getParams().layerLevel, -1);
    // An empty object on a text item gives text kind 0 and alignment 1. The next item sets 2 and 0
    // instead, so an explicit 0 must not be taken for a missing value.
    EXPECT_EQ(outline(items[2]).getParams().textKind, 0);
    EXPECT_EQ(outline(items[2]).getParams().alignType, 1);
    EXPECT_EQ(outline(items[3]).getParams().textKind, 2);
    EXPECT_EQ(outline(items[3]).getParams().alignType, 0);
    EXPECT_EQ(outline(items[3]).getParams().posY, 5);
    EXPECT_FLOAT_EQ(outline(items[4]).getParams().scale, 1.5f);
    EXPECT_EQ(outline(items[4]).getParams().moveToX, -20);
    EXPECT_TRUE(log.contains("DEBUG source:s32"));
    EXPECT_EQ(outline(items[5]).getParams().emojiOnly, 1);
    EXPECT_FLOAT_EQ(outline(items[5]).getParams().scale, 1.0f);
    // The last picture in document order backs the credits.
    EXPECT_FALSE(outline(items[0]).isTailBackground());
    // This item has the same start and end as the first one, so the order in the document decides,
    // not the time.
    EXPECT_TRUE(outline(items[1]).isTailBackground());
}

TEST_F(ScenarioDataSourceTest, SoundTracksGoToTheirListsWithTheirVolumes) {
    const std::string audio = R"("audio":[
        {"source":"m.mp3","start_time":0,"duration":9000,"type":0,"volume":0},
        {"source":"v.mp3","start_time":100,"duration":200,"type":1},
        {"source":"e.mp3","start_time":300,"duration":400,"type":7,"volume":80},
        {"source":"x.mp3","start_time":300,"type":2},
        {"source":"y.mp3","start_time":300,"duration":1,"type":2}],)";
    ASSERT_EQ(parse(doc("", audio)), 0);
    EXPECT_TRUE(log.contains("parse duration failed"));
    const auto& map = source.getAudioData();
    // The fourth track has no duration and ends the read. The fifth is complete but comes after
    // it, so three entries remain.
    ASSERT_EQ(map.size(), 3u);
    // The node type is not the track type of the document: music, 0 there, becomes 1, while the
    // voice and the effect both become 100. The document's own number is kept in audioType, as the
    // 7 below shows.
    EXPECT_EQ(map.at(0)->getType(), 1);
    EXPECT_EQ(map.at(1)->getType(), 100);
    EXPECT_EQ(map.at(2)->getType(), 100);
    EXPECT_EQ(map.at(2)->getId(), 2);
    // Volumes are given from 0 to 100 and stored as a fraction: 80 becomes 0.8. A track without
    // one gets 0.5, but an explicit 0 stays silent.
    EXPECT_FLOAT_EQ(outline(map.at(0)).getParams().volume, 0.0f);
    EXPECT_FLOAT_EQ(outline(map.at(1)).getParams().volume, 0.5f);
    EXPECT_FLOAT_EQ(outline(map.at(2)).getParams().volume, 0.8f);
    EXPECT_EQ(outline(map.at(2)).getParams().audioType, 7);
    ASSERT_EQ(source.getMusicList().size(), 1u);
    ASSERT_EQ(source.getVoiceList().size(), 1u);
    ASSERT_EQ(source.getAudioEffectList().size(), 1u);
    const AudioFileMsg& effect = source.getAudioEffectList().front();
    EXPECT_EQ(effect.m_strPath, "e.mp3");
    EXPECT_EQ(effect.m_nStartTime, 300);
    EXPECT_EQ(effect.m_nDuration, 400);
    // Type 7 goes to the effect list and keeps its number there, rather than being turned into a
    // common effect type.
    EXPECT_EQ(effect.m_eType, 7);
}

TEST_F(ScenarioDataSourceTest, SerialVoiceMarksFadeOut) {
    auto track = [](int type, int start, int duration) {
        return R"({"source":"a","start_time":)" + std::to_string(start) + R"(,"duration":)" +
               std::to_string(duration) + R"(,"type":)" + std::to_string(type) + "}";
    };
    struct Case {
        const char* name;
        std::string tracks;
        std::string sprites;
        std::vector<bool> fadeOut;  // per audio map entry
    };
    // A picture from 0 lasting 8000, the item whose end the voice is measured against in the cases
    // with two tracks.
    const std::string lastEndsAt8000 = sprite(2, 0, 8000, 30);
    // With three voices at 0, 1000 and 5000 the first is marked, not the second, although the long
    // pause follows the second. With two tracks the voice is compared with the end of the last
    // item: ending at 5000 is 3000 before 8000 and marks it, ending at 6000 is exactly 2000 before
    // and does not. Without items there is nothing to compare with.
    const Case cases[] = {
        {"one voice: nothing", track(1, 0, 100), lastEndsAt8000, {false}},
        {"three voices: only the reference", track(1, 0, 100) + "," + track(1, 1000, 100) + "," + track(1, 5000, 100),
         "", {true, false, false}},
        {"three voices close together", track(1, 0, 100) + "," + track(1, 1000, 100) + "," + track(1, 2000, 100),
         "", {false, false, false}},
        {"music first, voices after", track(0, 0, 100) + "," + track(1, 500, 100) + "," + track(1, 2600, 100), "",
         {false, true, false}},
        {"two tracks, voice ends 3000 before the last item", track(0, 0, 100) + "," + track(1, 0, 5000),
         lastEndsAt8000, {false, true}},
        {"two tracks, voice ends exactly 2000 before", track(0, 0, 100) + "," + track(1, 0, 6000), lastEndsAt8000,
         {false, false}},
        {"two tracks, empty item list", track(0, 0, 100) + "," + track(1, 0, 10), "", {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(parse(doc(c.sprites, R"("audio":[)" + c.tracks + "],")), 0);
        std::vector<bool> marked;
        // Collected in the map's order, so that position i in the expected list stands for track i
        // of the document.
        for (const auto& entry : source.getAudioData()) marked.push_back(outline(entry.second).isFadeOut());
        EXPECT_EQ(marked, c.fadeOut);
    }
}

TEST_F(ScenarioDataSourceTest, WrongTypedValuesCountAsMissing) {
    struct Case {
        const char* name;
        std::string element;
        std::string warnedKey;
        std::string expected;
    };
    // A wrong type has three outcomes. In a required key it ends the read, in "private" it drops
    // just that element, and in an optional value the default is used. Numbers differ by key: a
    // start time of 0.5 is refused, an id of 3.9 becomes 3, and an id of 1e12 does not fit an int
    // and is refused.
    const Case cases[] = {
        {"string start time ends the read", R"({"type":2,"start_time":"0","duration":1,"source":"a","id":3,"private":{}})",
         "start_time", ""},
        {"object source ends the read", R"({"type":2,"start_time":0,"duration":1,"source":{},"id":3,"private":{}})",
         "source", ""},
        {"negative duration is read", R"({"type":2,"start_time":0,"duration":-1,"source":"a","id":3,"private":{}})",
         "", "picture 3/0/0 0--1"},
        {"fractional start time ends the read", R"({"type":2,"start_time":0.5,"duration":1,"source":"a","id":3,"private":{}})",
         "start_time", ""},
        {"huge id ends the read", R"({"type":2,"start_time":0,"duration":1,"source":"a","id":1e12,"private":{}})",
         "id", ""},
        {"fractional id is truncated", R"({"type":2,"start_time":0,"duration":1,"source":"a","id":3.9,"private":{}})",
         "", "picture 3/0/0 0-1"},
        {"private not an object: skipped", R"({"type":2,"start_time":0,"duration":1,"source":"a","id":3,"private":[]})",
         "private", ""},
        {"string position: default", R"({"type":2,"start_time":0,"duration":1,"source":"a","id":3,"private":{"locate":{"pos_x":"7"}}})",
         "pos_x", "picture 3/0/0 0-1"},
        {"element not an object", R"(5)", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        ASSERT_EQ(parse(doc(c.element)), 0);
        EXPECT_EQ(listing(source), c.expected);
        // An empty key means that the case makes no claim about warnings, not that none may
        // appear.
        if (!c.warnedKey.empty()) {
            EXPECT_TRUE(log.contains("value of " + c.warnedKey + " has the wrong type"));
        }
    }
    // Keys an item's type does not read are not looked at, so they cannot be wrong.
    log.clear();
    // A scene marker and a video accept a "private" that is no object, and a camera accepts a
    // "locate" that is a string, because their types do not use those values.
    ASSERT_EQ(parse(doc(sprite(8, 0, 1, 40, "[]") + "," + sprite(10, 0, 1, 41, "7") + "," +
                        sprite(7, 0, 1, 42, R"({"locate":"here"})"))),
              0);
    EXPECT_EQ(listing(source), "scene 40/40/0 0-100 | video 41/40/0 0-1 | camera 42/40/42 0-1000");
    EXPECT_FALSE(log.contains("wrong type"));

    // Each coordinate is judged by itself: the string falls back to -1, while 2.7 is cut to 2.
    ASSERT_EQ(parse(doc(sprite(2, 0, 1, 3, R"({"locate":{"pos_x":"7","pos_y":2.7}})"))), 0);
    EXPECT_EQ(outline(source.getSpriteData()[0]).getParams().posX, -1);
    EXPECT_EQ(outline(source.getSpriteData()[0]).getParams().posY, 2);
}

TEST_F(ScenarioDataSourceTest, TheResultSaysWhyADocumentWasRejected) {
    struct Case {
        const char* name;
        std::string json;
        std::string rejection;
    };
    const Case cases[] = {
        {"syntax error with its position", "{\n  \"version\":\"1\"\n  \"design_width\":1}",
         "line 3, column 3: missing a comma or '}' after an object member"},
        {"not an object", "[1,2]", "the root is not an object"},
        {"missing key", R"({"design_width":1,"design_height":1,"sprite":[]})", "\"version\" is missing"},
        {"wrong-typed key", R"({"version":"1","design_width":"x","design_height":1,"sprite":[]})",
         "\"design_width\" has the wrong type or value"},
        {"zero byte", std::string("\0{}", 3), "the text is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(c.json), -1);
        EXPECT_FALSE(source.getParseResult().accepted);
        // The same data source takes all cases in turn, so each rejection must replace the one
        // before it.
        EXPECT_EQ(source.getParseResult().rejection, c.rejection);
    }
    EXPECT_EQ(source.parseJsonData("/nonexistent/story.json", "", true, true), -1);
    EXPECT_EQ(source.getParseResult().rejection, "/nonexistent/story.json does not exist");
    // Sets a file that could not be read apart from one whose text was refused; the return value
    // is -1 for both.
    EXPECT_TRUE(source.getParseResult().unreadable);
}

TEST_F(ScenarioDataSourceTest, TheResultSaysWhereAListWasCutShortAndWhatWasIgnored) {
    const std::string badStart = R"({"type":2,"start_time":"100","duration":1,"source":"x","id":9,"private":{}})";
    // Element 0 has a bad optional value and is kept with a warning. Element 1 has a bad start
    // time and ends the read, so the two valid elements after it are lost as well.
    ASSERT_EQ(parse(doc(sprite(2, 0, 10, 30, R"({"blur":"much"})") + "," + badStart + "," + sprite(2, 5, 1, 31) +
                        "," + sprite(2, 6, 1, 32),
                    R"("audio":[{"source":"a.wav","start_time":0,"type":0}],)")),
              0);
    const ScenarioParseResult& result = source.getParseResult();
    EXPECT_TRUE(result.accepted);
    // The sound tracks are read before the sprites, so their cut comes first in the list.
    ASSERT_EQ(result.cuts.size(), 2u);
    EXPECT_EQ(result.cuts[0].describe(), "audio element 0: \"duration\" is missing, so it was not read");
    EXPECT_EQ(result.cuts[1].describe(),
              "sprite element 1: \"start_time\" has the wrong type, so it and the 2 elements after it were not read");
    // Counts the broken element itself as well as the two after it, while the text above names
    // them separately.
    EXPECT_EQ(result.cuts[1].notRead, 3u);
    // Searched for rather than compared with the whole list, so other warnings in it do not matter
    // here.
    EXPECT_NE(std::find(result.warnings.begin(), result.warnings.end(),
                        "sprite element 0: \"blur\" has the wrong type, ignored"),
              result.warnings.end());

    // A clean document on the same data source has to leave both lists empty; otherwise old
    // messages would be blamed on it.
    ASSERT_EQ(parse(doc(sprite(2, 0, 10, 30))), 0);
    EXPECT_TRUE(source.getParseResult().cuts.empty());
    EXPECT_TRUE(source.getParseResult().warnings.empty());
}

TEST_F(ScenarioDataSourceTest, NegativeTimesAndSizesAreRead) {
    ASSERT_EQ(parse(R"({"version":"1","design_width":-960,"design_height":-1,
        "audio":[{"source":"m.mp3","start_time":-500,"duration":-20,"type":0},
                 {"source":"v.mp3","start_time":100,"duration":50,"type":1}],
        "sprite":[)" + sprite(2, -200, 1000, 30) + "," + sprite(2, 100, -3000, 31) + "," + sprite(7, 0, -5, 32) +
                    "," + sprite(2, 300, 10, 33) + "]}"),
              0);
    // Design sizes are stored as they stand in the document, with no check of their sign.
    EXPECT_EQ(BaseNode::sBaseWidth.load(), -960);
    EXPECT_EQ(BaseNode::sBaseHeight.load(), -1);
    // Nothing is cut: every element after a negative one is there, sound tracks included.
    EXPECT_EQ(listing(source), "picture 30/0/0 -200-800 | picture 31/0/0 100--2900 | camera 32/0/32 0-1000 | "
                               "picture 33/0/32 300-310");
    ASSERT_EQ(source.getAudioData().size(), 2u);
    EXPECT_EQ(source.getAudioData().at(0)->getStartTime(), -500);
    EXPECT_EQ(source.getAudioData().at(0)->getDuration(), -20);
    ASSERT_EQ(source.getMusicList().size(), 1u);
    EXPECT_EQ(source.getMusicList().front().m_nStartTime, -500);
    EXPECT_EQ(source.getVoiceList().size(), 1u);

    EXPECT_TRUE(source.getParseResult().cuts.empty());
    EXPECT_TRUE(source.getParseResult().warnings.empty());
}

TEST_F(ScenarioDataSourceTest, ReadsAFileOrTheTextAndIgnoresTrailingText) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("doc.json"), doc(sprite(2, 0, 10, 30)));
    ASSERT_EQ(source.parseJsonData(dir.file("doc.json"), "", true, true), 0);
    EXPECT_EQ(listing(source), "picture 30/0/0 0-10");
    EXPECT_TRUE(log.contains("ParseJsonData " + dir.file("doc.json")));

    // The text wins over the path.
    ASSERT_EQ(source.parseJsonData(dir.file("doc.json"), doc(sprite(3, 0, 10, 31)), true, true), 0);
    EXPECT_EQ(listing(source), "gif 31/0/0 0-10");

    // The parser stops at the end of the root object, so a stray brace after it is not a syntax
    // error.
    ASSERT_EQ(parse(doc(sprite(2, 0, 10, 32)) + " trailing } garbage"), 0);
    EXPECT_EQ(listing(source), "picture 32/0/0 0-10");
    EXPECT_TRUE(log.contains("DEBUG json data:{\"version\""));
    EXPECT_TRUE(log.contains("DEBUG version:1.0"));

    // Nesting far deeper than the call stack could recurse is only a wrong-typed element.
    const int depth = 200000;
    // The brackets form one element of the "sprite" list. It has no "type", so the read ends
    // there, yet the parse still returns 0.
    ASSERT_EQ(parse(doc(std::string(depth, '[') + std::string(depth, ']'))), 0);
    EXPECT_TRUE(log.contains("ERROR parse type failed"));

    // Emptied first, so that the message checked below comes from the missing file and not from an
    // earlier parse.
    log.clear();
    EXPECT_EQ(source.parseJsonData(dir.file("missing.json"), "", true, true), -1);
    EXPECT_TRUE(log.contains("parse json failed"));

    // A relative name is found through the engine's search paths.
    auto* files = engine::FileUtils::getInstance();
    // The search paths belong to a singleton shared with other tests. They are saved here and put
    // back right after the parse.
    const auto searchPaths = files->getSearchPaths();
    files->setSearchPaths({dir.path()});
    EXPECT_EQ(source.parseJsonData("doc.json", "", true, true), 0);
    files->setSearchPaths(searchPaths);
    EXPECT_EQ(listing(source), "picture 30/0/0 0-10");
}

TEST_F(ScenarioDataSourceTest, ItemsGoToTheLayersOfTheirKind) {
    // Retained here, as the scene retains its layers; the items only borrow them.
    struct RetainedLayer {
        // Layer::create() returns an autoreleased object. The extra reference keeps it alive until
        // the destructor gives it back.
        RetainedLayer() : layer(engine::Layer::create()) { layer->retain(); }
        ~RetainedLayer() {
            // The pool is cleared while the layer still has this object's reference, so no pooled
            // release can be left over for a layer that is already gone.
            engine::AutoreleasePool::getInstance().clear();
            layer->release();
        }
        engine::Layer* layer;
    };
    // Declared before the data source, so the layers are destroyed after it and its items do not
    // outlive the layers they point to.
    const RetainedLayer pictures, texts, videos;
    ScenarioDataSource layered(pictures.layer, texts.layer, videos.layer);
    const std::string sprites = sprite(2, 0, 1, 30) + "," + sprite(3, 0, 1, 31) + "," + sprite(5, 0, 1, 32) + "," +
                                sprite(7, 0, 1, 33) + "," + sprite(8, 0, 1, 34) + "," + sprite(9, 0, 1, 35) + "," +
                                sprite(10, 0, 1, 36, "");
    ASSERT_EQ(layered.parseJsonData("", doc(sprites, R"("audio":[{"source":"m","start_time":0,"duration":1,"type":0},
        {"source":"v","start_time":0,"duration":1,"type":1}],)"),
                                    false, false),
              0);
    std::string layers;
    auto name = [&](engine::Layer* layer) {
        if (layer == pictures.layer) return "picture";
        if (layer == texts.layer) return "text";
        if (layer == videos.layer) return "video";
        return layer ? "other" : "none";
    };
    for (const auto& item : layered.getSpriteData()) {
        const auto* node = dynamic_cast<const OutlineNode*>(item.get());
        // A scene marker is not an outline node; null is passed for it, which reads as "none".
        layers += std::string(name(node ? node->getLayer() : nullptr)) + " ";
    }
    for (const auto& entry : layered.getAudioData()) layers += std::string(name(outline(entry.second).getLayer())) + " ";
    // picture, gif, text, camera, title card, scene marker, animation, video, credits, music, voice
    EXPECT_EQ(layers, "picture picture text picture text none picture video text picture picture ");
}

TEST_F(ScenarioDataSourceTest, ParsingAgainReplacesEverythingAndLogsTheEmptying) {
    const std::string audio = R"("audio":[{"source":"v","start_time":0,"duration":1,"type":1},
        {"source":"e","start_time":0,"duration":1,"type":2},{"source":"e2","start_time":0,"duration":1,"type":2}],)";
    ASSERT_EQ(parse(doc(sprite(2, 0, 10, 30), audio)), 0);
    // A copy of the shared pointer held across the next parse. When its count is 1 afterwards, the
    // data source has let go of the old item.
    auto first = source.getSpriteData()[0];
    log.clear();
    ASSERT_EQ(parse(doc("")), 0);
    EXPECT_TRUE(source.getSpriteData().empty());
    EXPECT_TRUE(source.getAudioData().empty());
    EXPECT_TRUE(source.getAudioEffectList().empty());
    EXPECT_EQ(first.use_count(), 1);
    // The voice list empties from 1, the effect list from 2.
    EXPECT_EQ(log.count("DEBUG size:0"), 2u);
    EXPECT_EQ(log.count("DEBUG size:1"), 1u);
    EXPECT_TRUE(log.contains("sprite array size:0"));
}

// An item class of this test's own, bound only for Picture: other kinds have no
// construction function and are skipped, scene markers are still built.
class TestPicture : public BaseNode {
public:
    TestPicture(const NodeArgs& a, int blur)
        : BaseNode(a.layer, a.type, a.startTime, a.duration, a.id, a.sceneId, a.cameraId, a.source), m_blur(blur) {}
    int m_blur;
};

TEST(ScenarioDataSourceBindingTest, KindsWithoutAClassAreSkipped) {
    ScenarioDataSource source(nullptr, nullptr, nullptr);
    NodeBinding binding;
    // Passes just the blur value on, which lets the test see that parameters read from the
    // document reach the construction function.
    binding.create = [](const NodeArgs& args, const NodeParams& params) {
        return std::make_shared<TestPicture>(args, params.blur);
    };
    const NodeKindRegistration picture(NodeKind::Picture, binding);
    // Whatever the item classes registered, these kinds have no construction function here.
    const NodeKindRegistration noGif(NodeKind::Gif, {}), noCamera(NodeKind::Camera, {}),
        noTitle(NodeKind::TitleCard, {}), noTail(NodeKind::Tail, {});
    // The flags ask for a title card and credits, and the document has a camera, yet none of these
    // appear because their kinds have no class here. Only the picture and the scene marker are
    // left of four elements.
    ASSERT_EQ(source.parseJsonData("",
                                   doc(sprite(3, 0, 1, 31) + "," + sprite(2, 0, 1, 30, R"({"blur":4})") + "," +
                                       sprite(8, 0, 1, 40) + "," + sprite(7, 0, 1, 20)),
                                   false, false),
              0);
    const auto& items = source.getSpriteData();
    ASSERT_EQ(items.size(), 2u);
    ASSERT_NE(dynamic_cast<TestPicture*>(items[0].get()), nullptr);
    EXPECT_EQ(dynamic_cast<TestPicture&>(*items[0]).m_blur, 4);
    EXPECT_EQ(items[1]->getType(), 8);
    // The document gives the marker a duration of 1; the fixed 100 applies to scene markers here
    // as well.
    EXPECT_EQ(items[1]->getDuration(), 100);
}

}  // namespace
