#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "render/RenderProgress.h"

namespace {

// Each redraw of the bar, as the terminal shows it after the carriage return.
std::vector<std::string> barDraws(const std::string& written) {
    std::vector<std::string> draws;
    size_t at = 0;
    while ((at = written.find('\r', at)) != std::string::npos) {
        const size_t end = written.find_first_of("\r\n", at + 1);
        draws.push_back(written.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
        at = end == std::string::npos ? written.size() : end;
    }
    return draws;
}

TEST(RenderProgress, ABarCoversEverythingTheLongerBarBeforeItDrew) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    ASSERT_NE(out, nullptr);
    {
        RenderProgress progress(ProgressStyle::Bar, out, 30);
        progress.start(3000);
        // The first report comes at once: its speed is a long number, the later ones shorter.
        progress.update(30);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (long long done = 60; done <= 3000; done += 30) progress.update(done);
        progress.finish();
    }
    std::fclose(out);
    const std::string written(buffer, size);
    std::free(buffer);

    const std::vector<std::string> draws = barDraws(written);
    ASSERT_GE(draws.size(), 2u);
    size_t longest = 0;
    for (const std::string& draw : draws) {
        longest = std::max(longest, draw.size());
        EXPECT_EQ(draw.size(), longest) << "a shorter bar left the end of the one before it: " << draw;
    }
    EXPECT_GT(draws.front().size(), draws.back().find(" s left") + 7);  // the last one was padded
    EXPECT_EQ(written.back(), '\n');
}

}  // namespace
