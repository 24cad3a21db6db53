/*
 * Checks that a thread started with a role reports "tavo-" followed by that role as its system
 * name.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "engine/base/NamedThread.h"

namespace {

std::string currentThreadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(NamedThread, CarriesTheTavoPrefixAndTheWholeRole) {
    std::string shortName, longest;
    std::thread a = engine::startNamedThread("read", [&] { shortName = currentThreadName(); });
    // 5 + 10 = 15 characters, the most the 16-byte name buffer holds beside its terminator.
    std::thread b = engine::startNamedThread("abcdefghij", [&] { longest = currentThreadName(); });
    a.join();
    b.join();
    EXPECT_EQ(shortName, "tavo-read");
    EXPECT_EQ(longest, "tavo-abcdefghij");
}

}  // namespace
