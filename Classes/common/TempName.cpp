#include "common/TempName.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

// A process's leftovers are taken for stale only when this old: a file being made right now
// by a process whose pid was reused cannot be one of them.
constexpr time_t kStaleAfterSeconds = 60;

// This machine's name as it goes into a file name: no separators, no control characters.
std::string hostPart() {
    char name[256] = {0};
    if (gethostname(name, sizeof(name) - 1) != 0 || !name[0]) return "localhost";
    std::string host(name);
    for (char& c : host) {
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
    }
    return host;
}

// The pid in NAME when it is PREFIX + this host + "-<pid>-<random>", else 0.
pid_t pidOf(const std::string& name, const std::string& hostPrefix) {
    if (name.compare(0, hostPrefix.size(), hostPrefix) != 0) return 0;
    size_t at = hostPrefix.size();
    long long pid = 0;
    const size_t digitsStart = at;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && at - digitsStart < 10) pid = pid * 10 + (name[at++] - '0');
    if (at == digitsStart || at >= name.size() || name[at] != '-' || at + 1 >= name.size()) return 0;
    return pid > 0 && pid <= 0x7fffffff ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

std::string tempNamePattern(const std::string& prefix) {
    return prefix + hostPart() + "-" + std::to_string(getpid()) + "-XXXXXX";
}

void removeStaleTemps(const std::string& folder, const std::string& prefix) {
    const std::string hostPrefix = prefix + hostPart() + "-";
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    const time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t pid = pidOf(name, hostPrefix);
        if (pid == 0 || pid == getpid()) continue;
        if (kill(pid, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to judge
        const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + name;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || now - info.st_mtime <= kStaleAfterSeconds) continue;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    closedir(dir);
}
