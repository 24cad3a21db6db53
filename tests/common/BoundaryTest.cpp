/*
 * Throws several kinds of exception out of functions whose whole body is a try block and checks
 * what the handler called in their catch clause returns and logs. The int form hands back the
 * failure value given to it, the void form only logs, and both find the function's name in the
 * error line because __func__ is passed along.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "common/Boundary.h"
#include "support/TestSupport.h"

namespace {

// Shaped like the exported functions and the JNI natives.
int seekThat(int thrown) try {
    if (thrown == 1) throw std::runtime_error("no such item");
    if (thrown == 2) throw std::bad_alloc();
    // An int has no what() text, so its log line must name the lack of a std::exception instead.
    if (thrown == 3) throw 42;
    return 7;
} catch (...) {
    return failedAtBoundary(__func__, -1);
}

void stopThat(bool throws) try {
    if (throws) throw std::logic_error("stopped twice");
} catch (...) {
    failedAtBoundary(__func__);
}

TEST(Boundary, AnExceptionBecomesTheFailureValueAndAnErrorLine) {
    struct Case {
        int thrown;
        int result;
        const char* line;  // "" when nothing is logged
    };
    const Case cases[] = {
        {0, 7, ""},
        {1, -1, "ERROR seekThat stopped by an exception: no such item"},
        {2, -1, "ERROR seekThat stopped by an exception: std::bad_alloc"},
        {3, -1, "ERROR seekThat stopped by an exception that is not a std::exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thrown);
        // A capture made anew for each case keeps one case's error line from satisfying the next.
        testsupport::LogCapture log;
        EXPECT_EQ(seekThat(c.thrown), c.result);
        if (*c.line) {
            EXPECT_TRUE(log.contains(c.line));
        } else {
            EXPECT_EQ(log.count("ERROR"), 0u);
        }
    }

    testsupport::LogCapture log;
    stopThat(false);
    EXPECT_EQ(log.count("ERROR"), 0u);
    stopThat(true);
    EXPECT_TRUE(log.contains("ERROR stopThat stopped by an exception: stopped twice"));
}

}  // namespace
