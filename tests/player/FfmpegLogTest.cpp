/*
 * Checks that after initFfmpeg() FFmpeg's warnings and errors go to the program's log, and that
 * they do not also appear on standard error. FFmpeg's log callback is shared by the whole process,
 * so each test puts the default one back at its end.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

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
    // Fatal lines are expected to stay out too, although FFmpeg ranks them above errors.
    EXPECT_EQ(log.count("tavo fatal line"), 0u);
    EXPECT_EQ(log.count("WARNING tavo warning line 7"), 1u);
    EXPECT_EQ(log.count("ERROR tavo error line"), 1u);
    av_log_set_callback(av_log_default_callback);
}

// A host's standard error only shows FFmpeg's lines when it shows the library's log.
TEST(FfmpegLog, NothingReachesStandardErrorByItself) {
    MediaReader::initFfmpeg();
    testsupport::TempDir dir;
    testsupport::LogCapture log(0);
    // Flushing before each switch of descriptor 2 keeps text on its own side: earlier output must
    // not land in the file, nor output of the two calls escape it.
    fflush(stderr);
    const int saved = dup(2);
    const int file = open(dir.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    av_log(nullptr, AV_LOG_WARNING, "[mp3float] Could not update timestamps for skipped samples.\n");
    av_log(nullptr, AV_LOG_ERROR, "tavo error line\n");
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(file);
    EXPECT_EQ(testsupport::readFile(dir.file("stderr")), "");
    EXPECT_EQ(log.count("ERROR tavo error line"), 1u);
    EXPECT_EQ(log.count("Could not update timestamps"), 0u);  // a warning, above level 0
    av_log_set_callback(av_log_default_callback);
}

}  // namespace
