#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string cannotWrite(const std::string& target, int error) {
    return "cannot write " + target + ": " + reasonFor(error);
}

// New files get the permissions the user's umask gives; a replaced file keeps its own.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Copies a finished file into a special target (device, pipe), checking every write.
int copyInto(const std::string& from, const std::string& to) {
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return errno;
    std::unique_ptr<FILE, int (*)(FILE*)> input(in, std::fclose);
    FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) return errno;
    int error = 0;
    char buffer[65536];
    size_t n;
    while (!error && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        errno = 0;
        if (std::fwrite(buffer, 1, n, out) != n) error = errno ? errno : EIO;
    }
    errno = 0;
    if (std::fclose(out) != 0 && !error) error = errno ? errno : EIO;
    return error;
}

}  // namespace

std::string reasonFor(int error) { return std::strerror(error); }

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string inputSameAs(const std::vector<std::string>& inputs, const std::string& output) {
    for (const auto& input : inputs) {
        if (sameFile(input, output)) return input;
    }
    return "";
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
    if (!m_tempPath.empty()) ::unlink(m_tempPath.c_str());
    if (!m_scratchDir.empty()) ::rmdir(m_scratchDir.c_str());
    m_tempPath.clear();
    m_scratchDir.clear();
}

bool OutputFile::open(const std::string& target, std::string& error) {
    discard();
    m_target = target;
    m_finalPath = target;
    m_special = false;
    if (target.empty()) {
        error = "an empty output name";
        return false;
    }
    mode_t mode = newFileMode();
    std::string folder;
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = "cannot write " + target + ": it is a directory";
            return false;
        }
        if (S_ISREG(info.st_mode)) {
            char resolved[PATH_MAX];
            if (::realpath(target.c_str(), resolved)) m_finalPath = resolved;
            folder = folderOf(m_finalPath);
            mode = info.st_mode & 07777;
        } else {
            m_special = true;
            const char* tmp = std::getenv("TMPDIR");
            std::string scratch = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavo-out-XXXXXX";
            if (!::mkdtemp(scratch.data())) {
                error = cannotWrite(target, errno);
                return false;
            }
            m_scratchDir = scratch;
            folder = scratch;
        }
    } else if (errno == ENOENT) {
        folder = folderOf(target);
    } else {
        error = cannotWrite(target, errno);
        return false;
    }
    std::string temp = folder + "/.tavo-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        const int reason = errno;
        discard();
        error = cannotWrite(target, reason);
        return false;
    }
    ::fchmod(fd, mode);
    ::close(fd);
    m_tempPath = temp;
    return true;
}

bool commitAll(const std::vector<OutputFile*>& outputs, std::string& error) {
    for (const bool special : {true, false}) {
        for (OutputFile* output : outputs) {
            if (output->isSpecial() == special && !output->commit(error)) return false;
        }
    }
    return true;
}

bool OutputFile::commit(std::string& error) {
    if (m_tempPath.empty()) {
        error = "cannot write " + m_target + ": nothing was written";
        return false;
    }
    int reason = 0;
    if (m_special) {
        reason = copyInto(m_tempPath, m_target);
    } else if (::rename(m_tempPath.c_str(), m_finalPath.c_str()) == 0) {
        m_tempPath.clear();
    } else {
        reason = errno;
    }
    discard();
    if (reason) {
        error = cannotWrite(m_target, reason);
        return false;
    }
    return true;
}
