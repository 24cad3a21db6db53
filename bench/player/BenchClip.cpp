/*
 * Runs a command as a silent child process and measures it, and uses the same runner to have
 * ffmpeg encode the shared test clip on first request.
 */
#include "BenchClip.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace benchclip {

ChildRun runQuietly(const char* const argv[]) {
    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(argv[0], const_cast<char* const*>(argv));
        // Reached only if execvp fails; _exit keeps the child from running the parent's exit
        // handlers, and 127 leaves ok false.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    ChildRun run;
    // wait4 reports the usage of this one child, not a total over all children.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.maxRssKb = usage.ru_maxrss;
    return run;
}

const std::string& clip720p() {
    // Initialised once per process, so a failure's empty path is also kept and not retried.
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "tavo-bench-720p-h264.mp4").string();
        if (!std::filesystem::exists(p)) {
            const std::string frames = std::to_string(kClipFrames);
            const char* argv[] = {"ffmpeg", "-y", "-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25", "-frames:v",
                                  frames.c_str(), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "23",
                                  p.c_str(), nullptr};
            if (!runQuietly(argv).ok) return std::string();
        }
        return p;
    }();
    return path;
}

}  // namespace benchclip
