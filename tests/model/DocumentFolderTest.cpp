/*
 * Checks that media names in a story document are resolved against the folder the document was
 * read from. The fixture fills a temporary folder with the media and a document naming them, and
 * the tests parse that file, or the same text without a file, and look up the resulting sources by
 * item id. One data source is parsed repeatedly, so a folder remembered from an earlier document
 * would show.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "model/OutlineNode.h"
#include "model/ScenarioDataSource.h"
#include "support/TestSupport.h"

namespace {

// A story folder: a document beside the media it names.
class DocumentFolderTest : public ::testing::Test {
protected:
    DocumentFolderTest() {
        // The contents do not matter here, just that the names exist. "missing.png" is left out on
        // purpose, as the document refers to it.
        for (const char* name : {"pic.png", "anim.gif", "clip.mp4", "logo.png", "music.mp3"}) {
            testsupport::writeFile(story.file(name), "x");
        }
        std::filesystem::create_directory(story.file("frames"));
        testsupport::writeFile(story.file("story.json"), document());
    }

    static std::string document() {
        // An empty last argument leaves the "private" member out altogether, as the video item of
        // type 10 does below.
        auto item = [](int type, int id, const std::string& source, const std::string& priv = R"(,"private":{})") {
            return R"({"type":)" + std::to_string(type) + R"(,"start_time":0,"duration":1000,"source":")" + source +
                   R"(","id":)" + std::to_string(id) + priv + "}";
        };
        return R"({"version":"1","design_width":960,"design_height":540,"logo":"logo.png",)"
               R"("audio":[{"source":"music.mp3","start_time":0,"duration":1000,"type":0}],"sprite":[)" +
               item(2, 11, "pic.png") + "," + item(2, 12, "missing.png") + "," + item(2, 13, "/abs/pic.png") + "," +
               item(3, 14, "anim.gif") + "," + item(9, 15, "frames") + "," + item(10, 16, "clip.mp4", "") + "," +
               item(5, 17, "pic.png") + "]}";
    }

    std::string sourceOf(int id) {
        for (const auto& item : source.getSpriteData()) {
            if (item->getId() == id) return item->getSource();
        }
        // A marker rather than an empty string, so that an absent item cannot be mistaken for one
        // with an empty source.
        return "<none>";
    }

    const OutlineNode* tail() {
        for (const auto& item : source.getSpriteData()) {
            if (item->getType() == NODE_TYPE_TAIL) return dynamic_cast<const OutlineNode*>(item.get());
        }
        return nullptr;
    }

    testsupport::LogCapture log;
    testsupport::TempDir story;
    OutlineKinds kinds;
    ScenarioDataSource source{nullptr, nullptr, nullptr};
};

TEST_F(DocumentFolderTest, MediaNamesOfADocumentFileComeFromItsFolder) {
    // The last argument is false to have the credits added, since the logo is read from their
    // parameters.
    ASSERT_EQ(source.parseJsonData(story.file("story.json"), "", true, false), 0);
    EXPECT_EQ(sourceOf(11), story.file("pic.png"));
    EXPECT_EQ(sourceOf(12), "missing.png");  // not in the folder: as given
    EXPECT_EQ(sourceOf(13), "/abs/pic.png");
    EXPECT_EQ(sourceOf(14), story.file("anim.gif"));
    EXPECT_EQ(sourceOf(15), story.file("frames"));
    EXPECT_EQ(sourceOf(16), story.file("clip.mp4"));
    EXPECT_EQ(sourceOf(17), "pic.png");  // a text item's source is its text
    ASSERT_NE(tail(), nullptr);
    EXPECT_EQ(tail()->getParams().logo, story.file("logo.png"));
    ASSERT_EQ(source.getMusicList().size(), 1u);
    EXPECT_EQ(source.getMusicList().front().m_strPath, story.file("music.mp3"));
    ASSERT_EQ(source.getAudioData().size(), 1u);
    EXPECT_EQ(source.getAudioData().begin()->second->getSource(), story.file("music.mp3"));
}

TEST_F(DocumentFolderTest, JsonTextAndTheNextDocumentDoNotKeepTheFolder) {
    ASSERT_EQ(source.parseJsonData(story.file("story.json"), "", true, true), 0);
    ASSERT_EQ(source.parseJsonData("", document(), true, true), 0);
    EXPECT_EQ(sourceOf(11), "pic.png");

    testsupport::TempDir other;
    testsupport::writeFile(other.file("story.json"), document());
    testsupport::writeFile(other.file("clip.mp4"), "x");
    ASSERT_EQ(source.parseJsonData(other.file("story.json"), "", true, true), 0);
    // "pic.png" exists in the first story's folder but not in this one. If the earlier folder were
    // still used, the name would come back as a full path there.
    EXPECT_EQ(sourceOf(11), "pic.png");
    EXPECT_EQ(sourceOf(16), other.file("clip.mp4"));
}

}  // namespace
