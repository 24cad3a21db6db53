#include "common/TempName.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>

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

std::string ownPart() { return hostPart() + "-" + std::to_string(getpid()) + "-"; }

// The pid in NAME when "<this host>-<pid>-<random>" starts at `at`, else 0.
pid_t pidOf(const std::string& name, size_t at, const std::string& host) {
    if (name.compare(at, host.size(), host) != 0 || at + host.size() >= name.size() || name[at + host.size()] != '-')
        return 0;
    at += host.size() + 1;
    long long pid = 0;
    const size_t digitsStart = at;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && at - digitsStart < 10) pid = pid * 10 + (name[at++] - '0');
    if (at == digitsStart || at >= name.size() || name[at] != '-' || at + 1 >= name.size()) return 0;
    return pid > 0 && pid <= 0x7fffffff ? static_cast<pid_t>(pid) : 0;
}

// Removes the stale entries of `folder` whose "<host>-<pid>-<random>" part starts where
// `tagStart` says (npos: not a name of ours).
void removeStale(const std::string& folder, const std::function<size_t(const std::string&)>& tagStart) {
    const std::string host = hostPart();
    const std::string root = folder.empty() ? std::string(".") : folder;
    DIR* dir = opendir(root.c_str());
    if (!dir) return;
    const time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const size_t at = tagStart(name);
        if (at == std::string::npos) continue;
        const pid_t pid = pidOf(name, at, host);
        if (pid == 0 || pid == getpid()) continue;
        if (kill(pid, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to judge
        const std::string path = root + "/" + name;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || now - info.st_mtime <= kStaleAfterSeconds) continue;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    closedir(dir);
}

}  // namespace

std::string tempNamePattern(const std::string& prefix) { return prefix + ownPart() + "XXXXXX"; }

std::string randomTempName(const std::string& prefix) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
    std::string name = prefix + ownPart();
    for (int i = 0; i < 6; ++i) name += kLetters[letter(random)];
    return name;
}

void removeStaleTemps(const std::string& folder, const std::string& prefix) {
    removeStale(folder, [&prefix](const std::string& name) {
        return name.compare(0, prefix.size(), prefix) == 0 ? prefix.size() : std::string::npos;
    });
}

void removeStaleMarkedTemps(const std::string& folder, const std::string& marker) {
    removeStale(folder, [&marker](const std::string& name) {
        const size_t at = name.find(marker);
        return at == std::string::npos ? at : at + marker.size();
    });
}
