#pragma once

#include <chrono>
#include <cstdio>
#include <string>

// How a long render tells its progress: a one-line bar redrawn in place (a
// terminal), a line at every tenth (a log), one JSON object a line (job
// runners), or nothing.
enum class ProgressStyle { Bar, Lines, Json, Quiet };

// Reports frames done against real (steady) time, never the render's own clock.
// The render thread calls it.
class RenderProgress {
public:
    RenderProgress(ProgressStyle style, FILE* out, int fps);

    void start(long long frames);
    // After frame `done` (1 .. frames) is written.
    void update(long long done);
    // Ends the bar's line; the last report says 100 %.
    void finish();

private:
    // The text of one report, for the given frame and elapsed real seconds.
    std::string barLine(long long done, double elapsedSeconds) const;
    std::string jsonLine(long long done, double elapsedSeconds) const;
    std::string plainLine(long long done, double elapsedSeconds) const;
    double elapsedSeconds() const;
    // Film seconds made per real second.
    double speed(long long done, double elapsedSeconds) const;
    double secondsLeft(long long done, double elapsedSeconds) const;

    ProgressStyle m_style;
    FILE* m_out;  // borrowed
    int m_fps;
    long long m_frames = 0;
    int m_lastStep = -1;  // the percent (or tenth) last reported
    std::chrono::steady_clock::time_point m_startTime;
};
