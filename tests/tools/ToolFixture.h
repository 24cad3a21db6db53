#pragma once

#include <string>
#include <vector>

// Runs the built `tavo` program as a child process on temporary files.
namespace tooltest {

struct Run {
    int status = -1;  // exit status; 128 + signal when the program was killed
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs `tavo ARGS...` in the folder cwd (empty: the test's own), killed after timeoutSeconds. With a
// fileSizeLimit, no file may grow past that many bytes: writes beyond fail as on a full disk ("File too large").
Run tavo(const std::vector<std::string>& args, const std::string& cwd = "", unsigned timeoutSeconds = 120,
         long long fileSizeLimit = 0);

// A 16-bit PCM WAV of a quiet sine, written with the library's writer.
void writeWav(const std::string& path, int ms, int sampleRate = 44100, int channels = 1);
// A WAV whose header declares the given rate, with a little data.
void writeWavDeclaring(const std::string& path, unsigned sampleRate);
// Names in a folder (without "." and "..").
std::vector<std::string> namesIn(const std::string& folder);

}  // namespace tooltest
