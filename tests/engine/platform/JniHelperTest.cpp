#include <gtest/gtest.h>

#include "engine/platform/JniHelper.h"

using engine::JniHelper;

TEST(JniHelper, Utf8AndUtf16RoundTrip) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE5\xAF\xBC\xE6\xBC\x94\xEF\xBC\x9A", u"\u5BFC\u6F14\uFF1A"},  // 导演：
        {"\xF0\x9F\x8E\xAC", u"\U0001F3AC"},                              // outside the BMP: a surrogate pair
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JniHelper::utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(JniHelper::utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
    }
}

TEST(JniHelper, MalformedInputBecomesReplacementCharacters) {
    EXPECT_EQ(JniHelper::utf8ToUtf16("a\x80" "b"), u"a\uFFFDb");
    EXPECT_EQ(JniHelper::utf8ToUtf16("a\xE5\xAF"), u"a\uFFFD\uFFFD");  // cut by the end of the text
    EXPECT_EQ(JniHelper::utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    // Beyond U+10FFFF there is no surrogate pair; each byte of the sequence is replaced.
    EXPECT_EQ(JniHelper::utf8ToUtf16("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");
}

TEST(JniHelper, WithoutAVirtualMachineLookupsFailQuietly) {
    engine::JniMethodInfo info;
    EXPECT_EQ(JniHelper::getEnv(), nullptr);
    EXPECT_FALSE(JniHelper::getStaticMethodInfo(info, "java/lang/System", "currentTimeMillis", "()J"));
}
