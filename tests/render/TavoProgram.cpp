/*
 * Helpers for tests that run the program as a separate process and inspect what it leaves behind.
 * spawn() starts it with its output sent to files; runTavo() waits for the end and returns status
 * and text, while RunningTavo keeps the process alive so that a test can signal it first. The rest
 * makes input pictures and sounds, and reads results back as pixels, samples or the output of
 * ffprobe and ffmpeg.
 */
#include "TavoProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "android/audio/WavFile.h"
#include "engine/render/Image.h"
#include "support/TestSupport.h"

namespace rendertest {

namespace {

int exitStatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    // The shell's convention: a process killed by SIGKILL (9) gives 137, apart from ordinary small
    // exit codes.
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

pid_t spawn(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath,
            const std::function<void()>& inChild = {}) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Runs in the child only, so what it changes in the process does not touch the test, and
    // before the redirection, so anything it prints goes to the test's own streams.
    if (inChild) inChild();
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    std::vector<char*> argv;
    static char program[] = TAVO_PROGRAM;
    argv.push_back(program);
    // The pointers refer to the strings in args, which stay alive until execv replaces the
    // process; the null after them ends the list.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program, argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
}

// The command's exit status is dropped: a failure shows only as missing or empty text.
std::string capture(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got = 0;
        while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, got);
        pclose(pipe);
    }
    return text;
}

}  // namespace

TavoRun runTavo(const std::vector<std::string>& args, const std::function<void()>& inChild) {
    // With files instead of pipes, the child cannot block on a full pipe while the parent sits in
    // waitpid. They are read before this folder goes out of scope.
    const testsupport::TempDir streams;
    const pid_t pid = spawn(args, streams.file("out"), streams.file("err"), inChild);
    int waitStatus = 0;
    waitpid(pid, &waitStatus, 0);
    return TavoRun{exitStatusOf(waitStatus), testsupport::readFile(streams.file("out")),
               testsupport::readFile(streams.file("err"))};
}

RunningTavo::RunningTavo(const std::vector<std::string>& args, const std::string& stderrPath)
    : m_pid(spawn(args, "/dev/null", stderrPath)) {}

// A test that returns early leaves no process behind: SIGKILL cannot be ignored, and wait() then
// reaps the child.
RunningTavo::~RunningTavo() {
    if (m_waited) return;
    kill(m_pid, SIGKILL);
    wait();
}

// Use only before wait(); once the child is reaped, the system may give its pid to another
// process.
void RunningTavo::signal(int number) const { kill(m_pid, number); }

// Call it once, as it reaps the child; m_waited then keeps the destructor from signalling that
// pid.
int RunningTavo::wait() {
    int waitStatus = 0;
    waitpid(m_pid, &waitStatus, 0);
    m_waited = true;
    return exitStatusOf(waitStatus);
}

// The box excludes x1 and y1 and is clipped to the picture, so a 10 by 10 box inside it counts at
// most 100. The tolerance is inclusive and applies to each channel separately.
int Picture::countNear(int x0, int y0, int x1, int y1, int r, int g, int b, int tolerance) const {
    int count = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
            const unsigned char* p = at(x, y);
            if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance)
                ++count;
        }
    }
    return count;
}

Picture readPng(const std::string& path) {
    Picture picture;
    auto* image = new engine::Image();
    if (image->initWithImageFile(path)) {
        picture.width = image->getWidth();
        picture.height = image->getHeight();
        // Copies the first three bytes of each pixel and drops an alpha byte, so the image needs
        // at least 24 bits per pixel.
        const int channels = image->getBitPerPixel() / 8;
        picture.rgb.reserve(size_t(picture.width) * picture.height * 3);
        for (size_t i = 0; i < size_t(picture.width) * picture.height; ++i) {
            picture.rgb.insert(picture.rgb.end(), image->getData() + i * channels, image->getData() + i * channels + 3);
        }
    }
    image->release();
    return picture;
}

void writeSolidPng(const std::string& path, int width, int height, unsigned char r, unsigned char g, unsigned char b) {
    std::vector<unsigned char> rgba;
    rgba.reserve(size_t(width) * height * 4);
    for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
    auto* image = new engine::Image();
    image->initWithRawData(rgba.data(), rgba.size(), width, height, 8);
    image->saveToFile(path, true);
    image->release();
}

void writeToneWav(const std::string& path, int durationMs, double hz, int amplitude) {
    // Multiplying first keeps the integer division exact to the sample: 3000 ms gives 132300.
    const int samples = durationMs * 44100 / 1000;
    std::vector<short> pcm(size_t(samples), 0);
    for (int i = 0; i < samples; ++i) pcm[size_t(i)] = short(amplitude * std::sin(2 * M_PI * hz * i / 44100.0));
    auto wav = WavOutFile::open(path, 44100, 16, 1);
    wav->write(pcm.data(), samples);
}

// Takes the whole file as samples in the machine's byte order, with no header skipped. An odd last
// byte is dropped, so 5 bytes give 2 samples.
std::vector<int16_t> readPcm(const std::string& path) {
    const std::string bytes = testsupport::readFile(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::copy(bytes.data(), bytes.data() + samples.size() * 2, reinterpret_cast<char*>(samples.data()));
    return samples;
}

double rms(const std::vector<int16_t>& pcm, int channels, int channel, size_t from, size_t to) {
    double sum = 0;
    size_t count = 0;
    // from and to count frames of interleaved samples: frame 3 of channel 1 in stereo is pcm[7]. A
    // range past the end is cut short, and an empty one gives 0.
    for (size_t i = from; i < to && i * channels + channel < pcm.size(); ++i, ++count) {
        const double s = pcm[i * channels + channel];
        sum += s * s;
    }
    return count ? std::sqrt(sum / double(count)) : 0.0;
}

std::string commandOutput(const std::string& command) { return capture(command); }

std::vector<std::string> ffprobe(const std::string& file, const std::string& entries, const std::string& streams) {
    const std::string select = streams.empty() ? "" : " -select_streams " + streams;
    // nw=1 and nk=1 drop the section wrappers and the keys, leaving one bare value per line.
    std::istringstream text(capture("ffprobe -v error" + select + " -show_entries " + entries +
                                    " -of default=nw=1:nk=1 '" + file + "' 2>/dev/null"));
    std::vector<std::string> values;
    for (std::string line; std::getline(text, line);) values.push_back(line);
    return values;
}

int decodeWithFfmpeg(const std::string& file) {
    // The null output decodes the streams and discards the result, so the status tells whether
    // ffmpeg could process the file.
    const int status = std::system(("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception. The sort is needed because directory order is unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace rendertest
