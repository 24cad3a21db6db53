/*
 * Lets a command write its result to a temporary file and put it in place only once it is
 * complete. open() picks the temporary path, the command writes there, and commit() renames it
 * over a regular or new target, or copies it into standard output, a pipe or a device. Without a
 * commit, the destructor discards the temporary file and an existing target keeps its content. The
 * comparisons of inputs and outputs are meant to run before open(), and find files that are the
 * same under different names.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/TempName.h"

namespace {

// The hidden temporary file beside an output, and the folder of a device's or pipe's copy in TMPDIR.
const char* const kTempPrefix = ".tavo-";
const char* const kScratchPrefix = "tavo-out-";

// "film.mp4" gives ".", "/film.mp4" gives "/" and "out/film.mp4" gives "out", so the result can
// always be joined with a slash and a name.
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
    // umask can be read only by setting it, so the old value goes straight back. A mask of 022
    // gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Copies a finished file into a special target (device, pipe), checking every write.
int copyInto(const std::string& from, const std::string& to) {
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return errno;
    std::unique_ptr<FILE, int (*)(FILE*)> input(in, std::fclose);
    // "-" is the standard output, written through a copy of its descriptor.
    const int standardOutput = to == "-" ? ::dup(STDOUT_FILENO) : -1;
    FILE* out = to == "-" ? (standardOutput < 0 ? nullptr : ::fdopen(standardOutput, "wb")) : std::fopen(to.c_str(), "wb");
    if (!out) {
        // Saved first, because close may change errno.
        const int reason = errno;
        if (standardOutput >= 0) ::close(standardOutput);
        return reason;
    }
    int error = 0;
    char buffer[65536];
    size_t n;
    while (!error && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        // A short write need not set errno, so it is cleared beforehand and EIO stands in when no
        // reason was given.
        errno = 0;
        if (std::fwrite(buffer, 1, n, out) != n) error = errno ? errno : EIO;
    }
    errno = 0;
    // The last buffered bytes go out here, so a full device or closed pipe may show only now. An
    // earlier error is kept as the cause.
    if (std::fclose(out) != 0 && !error) error = errno ? errno : EIO;
    return error;
}

}  // namespace

std::string reasonFor(int error) { return std::strerror(error); }

namespace {

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a name that may not exist yet lands: its folder resolved (links, "..", ".") plus its name.
std::string resolvedName(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();  // "frames/" is the folder frames
    char resolved[PATH_MAX];
    // An existing path resolves whole. Otherwise its folder does: with /work as the current
    // folder, "out/../film.mp4" becomes "/work/film.mp4" if out exists. When the folder is missing
    // too, the name is tidied as text alone.
    if (::realpath(path.c_str(), resolved)) return resolved;
    const std::string folder = folderOf(path);
    if (::realpath(folder.c_str(), resolved)) return std::string(resolved) + "/" + nameOf(path);
    std::error_code ignored;
    return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

// Lets stat see where standard output leads, so "-" redirected into an input file is recognised as
// that input.
std::string spelled(const std::string& path) { return path == "-" ? "/dev/stdout" : path; }

// "000042.png": the names a frames folder gets.
bool isFrameName(const std::string& name) {
    if (name.size() != 10 || name.compare(6, 4, ".png") != 0) return false;
    return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= '0' && c <= '9'; });
}

// A file clashes with a frames folder only if it lies directly in it and is named like a frame:
// for "frames", "frames/000042.png" clashes and "frames/cover.png" does not.
bool insideFramesFolder(const std::string& folder, const std::string& file) {
    const std::string path = spelled(file);
    return isFrameName(nameOf(path)) && resolvedName(folderOf(path)) == resolvedName(folder);
}

bool clash(const RoleFile& a, const RoleFile& b) {
    if (a.framesFolder && b.framesFolder) return resolvedName(a.path) == resolvedName(b.path);
    if (a.framesFolder) return insideFramesFolder(a.path, b.path);
    if (b.framesFolder) return insideFramesFolder(b.path, a.path);
    return sameFile(a.path, b.path);
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    const bool firstExists = ::stat(spelled(a).c_str(), &first) == 0;
    const bool secondExists = ::stat(spelled(b).c_str(), &second) == 0;
    // Device and inode together identify a file, so hard links and symbolic links to it match. If
    // just one of the two exists they differ; if neither does, their resolved names decide.
    if (firstExists && secondExists) return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return !firstExists && !secondExists && resolvedName(spelled(a)) == resolvedName(spelled(b));
}

std::string inputSameAs(const std::vector<std::string>& inputs, const std::string& output) {
    for (const auto& input : inputs) {
        if (sameFile(input, output)) return input;
    }
    return "";
}

std::string outputConflict(const std::vector<RoleFile>& outputs, const std::vector<RoleFile>& inputs) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        const RoleFile& output = outputs[i];
        for (const RoleFile& input : inputs) {
            if (clash(output, input)) return output.role + " would overwrite " + input.role + " " + input.path;
        }
        // Looks back at earlier outputs only, so each pair is compared once and no output with
        // itself.
        for (size_t j = 0; j < i; ++j) {
            if (clash(outputs[j], output))
                return outputs[j].role + " and " + output.role + " are the same file " +
                       (output.framesFolder ? outputs[j].path : output.path);
        }
    }
    return "";
}

std::string danglingLinkProblem(const std::string& path) {
    struct stat link {}, target {};
    // Empty unless path is a link whose target cannot be reached. open() would otherwise take such
    // a link for a new file, and the rename would replace the link itself.
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) || ::stat(path.c_str(), &target) == 0) return "";
    std::string pointsTo(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), pointsTo.data(), pointsTo.size());
    // readlink adds no terminator, so the returned length cuts the buffer down; a failure leaves
    // an empty name.
    pointsTo.resize(length > 0 ? size_t(length) : 0);
    return "cannot write " + path + ": it is a dangling link (to " + pointsTo + ")";
}

OutputFile::~OutputFile() { discard(); }

// The file goes before the folder, since rmdir removes only empty ones. Clearing both names makes
// a second call do nothing, which commit() followed by the destructor relies on.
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
    error = danglingLinkProblem(target);
    if (!error.empty()) return false;
    mode_t mode = newFileMode();
    std::string folder;
    struct stat info {};
    const bool exists = target != "-" && ::stat(target.c_str(), &info) == 0;
    // ENOENT just means a new file. Other failures, such as a folder that may not be searched, are
    // reported before any work is done.
    if (!exists && target != "-" && errno != ENOENT) {
        error = cannotWrite(target, errno);
        return false;
    }
    if (exists && S_ISDIR(info.st_mode)) {
        error = "cannot write " + target + ": it is a directory";
        return false;
    }
    if (exists && S_ISREG(info.st_mode)) {
        char resolved[PATH_MAX];
        // The rename then replaces the file a link points to and leaves the link in place. The
        // temporary file goes beside that real file because rename cannot cross file systems.
        if (::realpath(target.c_str(), resolved)) m_finalPath = resolved;
        folder = folderOf(m_finalPath);
        mode = info.st_mode & 07777;
    } else if (exists || target == "-") {
        // Standard output is copied into even when it is a file: the shell holds that file open.
        m_special = true;
        // The result is copied from here later, so this folder need not share a file system with
        // the target, whose own folder may not take new files.
        const char* tmp = std::getenv("TMPDIR");
        const std::string tmpDir = tmp && *tmp ? tmp : "/tmp";
        removeStaleTemps(tmpDir, kScratchPrefix);
        std::string scratch = tmpDir + "/" + tempNamePattern(kScratchPrefix);
        if (!::mkdtemp(scratch.data())) {
            error = cannotWrite(target, errno);
            return false;
        }
        m_scratchDir = scratch;
        folder = scratch;
    } else {
        folder = folderOf(target);
    }
    // What a killed run of this machine left beside its output goes first.
    if (!m_special) removeStaleTemps(folder, kTempPrefix);
    std::string temp = folder + "/" + tempNamePattern(kTempPrefix);
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        // discard() makes system calls that can change errno, so the reason is saved first. It
        // also removes the scratch folder made above.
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
    // Special targets go first: if a copy into a pipe fails, no regular file has been replaced
    // yet. Outputs committed before a failure stay as they are.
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
        // The temporary name is gone after the rename, so discard() must not try to unlink it.
        m_tempPath.clear();
    } else {
        reason = errno;
    }
    // Runs on failure too, so each open() allows one commit; another call reports that nothing was
    // written.
    discard();
    if (reason) {
        error = cannotWrite(m_target, reason);
        return false;
    }
    return true;
}
