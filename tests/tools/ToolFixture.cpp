/*
 * Runs the program under test in a child process, and makes the WAV files and folder listings that
 * go with such runs. The child's output goes to two files in a temporary folder, read back once it
 * has ended, so a long output cannot block on a full pipe. The functions share no state, and each
 * run has a capture folder of its own.
 */
#include "ToolFixture.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "android/audio/WavFile.h"
#include "support/TestSupport.h"

namespace tooltest {

Run tavo(const std::vector<std::string>& args, const std::string& cwd, unsigned timeoutSeconds,
         long long fileSizeLimit) {
    testsupport::TempDir capture;
    const std::string outPath = capture.file("out");
    const std::string errPath = capture.file("err");
    std::vector<std::string> words{TAVO_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into words, which must not change from here until execv has used them.
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    Run run;
    const pid_t child = fork();
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        // An ignored signal, a resource limit and a pending alarm all survive execv, so they are
        // set here and act on the program itself. The size limit covers the two capture files as
        // well.
        if (fileSizeLimit > 0) {
            std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of killing the program
            const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        alarm(timeoutSeconds);  // a hang fails the test instead of blocking the suite
        execv(argv[0], argv.data());
        // Reached only when execv fails; 126 above means that a setup step failed.
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child) {
        // A program ended by the alarm (SIGALRM, 14) gives 142. When fork or waitpid fails, status
        // keeps its initial -1.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    run.out = testsupport::readFile(outPath);
    run.err = testsupport::readFile(errPath);
    return run;
}

void writeWav(const std::string& path, int ms, int sampleRate, int channels) {
    // Part frames are dropped: 250 ms at 44100 Hz gives 11025 frames, 1 ms gives 44.
    const long long frames = static_cast<long long>(ms) * sampleRate / 1000;
    std::vector<short> samples(static_cast<size_t>(frames * channels));
    for (long long i = 0; i < frames; ++i) {
        const auto value = static_cast<short>(8000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / sampleRate));
        for (int c = 0; c < channels; ++c) samples[static_cast<size_t>(i * channels + c)] = value;
    }
    WavOutFile writer(path.c_str(), sampleRate, 16, channels);
    writer.write(samples.data(), static_cast<int>(samples.size()));
}

void writeWavDeclaring(const std::string& path, unsigned sampleRate) {
    {
        WavOutFile writer(path.c_str(), 44100, 16, 1);
        const std::vector<short> samples(4410, 100);
        writer.write(samples.data(), static_cast<int>(samples.size()));
    }
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // The usual WAV header holds the sample rate in bytes 24 to 27, lowest byte first: 48000
    // (0xBB80) is written as 80 BB 00 00. Everything else still describes 44100 Hz.
    file.seekp(24);
    const unsigned char rate[4] = {static_cast<unsigned char>(sampleRate), static_cast<unsigned char>(sampleRate >> 8),
                                   static_cast<unsigned char>(sampleRate >> 16),
                                   static_cast<unsigned char>(sampleRate >> 24)};
    file.write(reinterpret_cast<const char*>(rate), 4);
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // The iterator's order is unspecified; sorting makes the result comparable with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tooltest
