/*
 * Checks which FFmpeg messages reach the program's log once initFfmpeg has run: warnings and
 * errors arrive with their level in front, while info, debug and fatal lines stay out.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include "player/MediaReader.h"
#include "support/TestSupport.h"

namespace {

TEST(FfmpegLog, WarningsAndErrorsReachTheProgramsLogAtTheirLevels) {
    MediaReader::initFfmpeg();
    testsupport::LogCapture log;
    av_log(nullptr, AV_LOG_INFO, "tavo info line\n");
    av_log(nullptr, AV_LOG_DEBUG, "tavo debug line\n");
    av_log(nullptr, AV_LOG_WARNING, "tavo warning line %d\n", 7);
    av_log(nullptr, AV_LOG_ERROR, "tavo error line\n");
    av_log(nullptr, AV_LOG_FATAL, "tavo fatal line\n");
    EXPECT_EQ(log.count("tavo info line"), 0u);
    EXPECT_EQ(log.count("tavo debug line"), 0u);
    EXPECT_EQ(log.count("tavo fatal line"), 0u);
    EXPECT_EQ(log.count("WARNING tavo warning line 7"), 1u);
    EXPECT_EQ(log.count("ERROR tavo error line"), 1u);
    // The callback is global to the process, so FFmpeg's default is put back for later tests.
    av_log_set_callback(av_log_default_callback);
}

}  // namespace
