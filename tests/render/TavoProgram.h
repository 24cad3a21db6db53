#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Runs the `tavo` program the build made (the tests run in the build folder) and
// reads what it wrote: PNG pixels, PCM samples, what ffprobe says of a film.
namespace rendertest {

struct TavoRun {
    int status = -1;  // exit status; 128 + signal when killed
    std::string out;
    std::string err;
};

// Runs `tavo ARGS...` to the end, capturing both streams. `inChild`, when given, runs in the
// child just before the program starts (limits, mounts, environment of that run only).
TavoRun runTavo(const std::vector<std::string>& args, const std::function<void()>& inChild = {});

// A tavo started in the background (stderr to a file), for tests that signal it.
class RunningTavo {
public:
    explicit RunningTavo(const std::vector<std::string>& args, const std::string& stderrPath);
    ~RunningTavo();
    void signal(int number) const;
    // Waits for the end; the exit status (128 + signal when killed).
    int wait();

private:
    pid_t m_pid = -1;
    bool m_waited = false;
};

// Upright RGB pixels of a PNG (the frames and stills the render writes).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
    // Pixels of the rectangle whose channels all lie within tolerance of (r, g, b).
    int countNear(int x0, int y0, int x1, int y1, int r, int g, int b, int tolerance = 40) const;
};
Picture readPng(const std::string& path);
// A solid picture of the design size, written as PNG.
void writeSolidPng(const std::string& path, int width, int height, unsigned char r, unsigned char g, unsigned char b);

// 44 100 Hz mono 16-bit WAV: a sine of `hz` at `amplitude` (0 for digital silence).
void writeToneWav(const std::string& path, int durationMs, double hz, int amplitude);
std::vector<int16_t> readPcm(const std::string& path);
// Root mean square of samples [from, to) of one channel of interleaved PCM.
double rms(const std::vector<int16_t>& pcm, int channels, int channel, size_t from, size_t to);

// `ffprobe -v error -show_entries ARGS -of default=nw=1:nk=1 FILE`, one value a line.
std::vector<std::string> ffprobe(const std::string& file, const std::string& entries,
                                 const std::string& streams = "");
// What a shell command prints on its standard output.
std::string commandOutput(const std::string& command);
// Exit status of `ffmpeg -v error -i FILE -f null -`: 0 when the whole film decodes.
int decodeWithFfmpeg(const std::string& file);

// Files in a folder, sorted by name.
std::vector<std::string> listDir(const std::string& dir);
bool fileExists(const std::string& path);

}  // namespace rendertest
