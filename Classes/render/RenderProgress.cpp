/*
 * Turns a count of finished units into progress reports on a stream, in the style chosen at
 * construction. start() sets the total and the clock. Each update() reduces the count to a step
 * and writes only when that step differs from the last one reported, so calling it for every unit
 * is cheap. finish() closes the bar's line.
 */
#include "render/RenderProgress.h"


RenderProgress::RenderProgress(ProgressStyle style, FILE* out, int unitsPerSecond, const char* unit)
    : m_style(style), m_out(out), m_unitsPerSecond(unitsPerSecond), m_unit(unit) {}

void RenderProgress::start(long long total) {
    m_frames = total;
    // No step equals -1, so the first update of a bar or JSON run reports even at 0 %.
    m_lastStep = -1;
    m_barWidth = 0;
    m_startTime = std::chrono::steady_clock::now();
}

double RenderProgress::elapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_startTime).count();
}

double RenderProgress::speed(long long done, double elapsed) const {
    // With 25 units a second, 50 units done in 1 s give 2.0.
    return elapsed > 0 ? double(done) / m_unitsPerSecond / elapsed : 0.0;
}

double RenderProgress::secondsLeft(long long done, double elapsed) const {
    // Assumes the average pace so far holds: 100 of 400 done in 10 s leaves 10 * 300 / 100 = 30 s.
    return done > 0 ? elapsed * double(m_frames - done) / double(done) : 0.0;
}

std::string RenderProgress::barLine(long long done, double elapsed) const {
    constexpr int kWidth = 30;
    const int percent = m_frames > 0 ? int(done * 100 / m_frames) : 100;
    // Rounds down: 50 % fills 15 of the 30 cells, 99 % fills 29. `done` must not exceed the total,
    // or the count of dots goes negative.
    const int filled = percent * kWidth / 100;
    char line[160];
    std::snprintf(line, sizeof(line), "\r[%s%s] %3d%%  %lld/%lld %s  %.1fx  %.0f s left", std::string(filled, '#').c_str(),
                  std::string(kWidth - filled, '.').c_str(), percent, done, m_frames, m_unit, speed(done, elapsed),
                  secondsLeft(done, elapsed));
    return line;
}

std::string RenderProgress::plainLine(long long done, double elapsed) const {
    const int percent = m_frames > 0 ? int(done * 100 / m_frames) : 100;
    char line[128];
    std::snprintf(line, sizeof(line), "%d%% (%lld/%lld %s, %.1fx real time, %.0f s left)\n", percent, done,
                  m_frames, m_unit, speed(done, elapsed), secondsLeft(done, elapsed));
    return line;
}

std::string RenderProgress::jsonLine(long long done, double elapsed) const {
    char line[160];
    std::snprintf(line, sizeof(line), "{\"frame\":%lld,\"frames\":%lld,\"speed\":%.3f,\"seconds_left\":%.3f}\n", done,
                  m_frames, speed(done, elapsed), secondsLeft(done, elapsed));
    return line;
}

void RenderProgress::update(long long done) {
    if (m_style == ProgressStyle::Quiet || !m_out) return;
    const int percent = m_frames > 0 ? int(done * 100 / m_frames) : 100;
    // The bar and the JSON lines report each percent once; plain lines each tenth.
    const int step = m_style == ProgressStyle::Lines ? percent / 10 : percent;
    // Plain lines skip step 0, so their first report comes at 10 % or later.
    if (step == m_lastStep || (m_style == ProgressStyle::Lines && step == 0)) return;
    m_lastStep = step;
    const double elapsed = elapsedSeconds();
    std::string text = m_style == ProgressStyle::Bar    ? barLine(done, elapsed)
                       : m_style == ProgressStyle::Json ? jsonLine(done, elapsed)
                                                        : plainLine(done, elapsed);
    if (m_style == ProgressStyle::Bar) {
        // A shorter bar ("9 s left" after "10 s left") covers what the longest one left on the line.
        if (text.size() < m_barWidth) text.append(m_barWidth - text.size(), ' ');
        // Taken after the padding, so the width never shrinks until the next start().
        m_barWidth = text.size();
    }
    std::fputs(text.c_str(), m_out);
    // The bar's text has no newline, so a buffered stream could hold it back.
    std::fflush(m_out);
}

void RenderProgress::finish() {
    // The other styles end each report with their own newline.
    if (m_style == ProgressStyle::Bar && m_out) std::fputs("\n", m_out);
}
