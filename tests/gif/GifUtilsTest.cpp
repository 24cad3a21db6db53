/*
 * Checks that the signature test works from the stream's current position and leaves that position
 * as it was, also when fewer than six bytes remain, and what null streams and missing files give.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gif/GifUtils.h"
#include "support/TestSupport.h"

TEST(GifUtils, SignatureTestAcceptsTheThreeSignaturesAndKeepsThePosition) {
    struct Case {
        std::string bytes;
        bool isGif;
    };
    const Case cases[] = {
        {"GIF89a....", true}, {"GIF87a", true}, {"GIFVER", true}, {"GIF90a", false},
        {"GIF8", false},      {"", false},      {"\x89PNG\r\n", false},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("f");
        // Two leading bytes put the signature at offset 2, so a test that rewinds to the start
        // fails.
        testsupport::writeFile(path, "xx" + c.bytes);
        FILE* file = GifUtils::openFile(path.c_str());
        ASSERT_NE(file, nullptr);
        fseek(file, 2, SEEK_SET);
        EXPECT_EQ(GifUtils::isGifFile(file), c.isGif) << c.bytes;
        EXPECT_EQ(ftell(file), 2) << c.bytes;
        GifUtils::closeFile(file);
    }
    EXPECT_FALSE(GifUtils::isGifFile(nullptr));
    EXPECT_EQ(GifUtils::openFile(dir.file("missing").c_str()), nullptr);
    GifUtils::closeFile(nullptr);
}
