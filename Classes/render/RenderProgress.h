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
    // `unitsPerSecond` units make a second of film: the frame rate for frames,
    // 1000 when progress is counted in ms of play time (`unit` names them).
    RenderProgress(ProgressStyle style, FILE* out, int unitsPerSecond, const char* unit = "frames");

    void start(long long total);
    // After `done` units (1 .. total) are written.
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
    int m_unitsPerSecond;
    const char* m_unit;
    long long m_frames = 0;  // the total, in units
    int m_lastStep = -1;  // the percent (or tenth) last reported
    size_t m_barWidth = 0;  // characters on the bar's line so far, which every redraw covers
    std::chrono::steady_clock::time_point m_startTime;
};
