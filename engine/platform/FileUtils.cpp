/*
 * Resolves names against a list of search directories and opens or reads what they lead to,
 * provided it is a regular file. The existence test and the byte and text readers go through
 * fullPathForFilename. One mutex guards the search list and the writable path; it is held just
 * long enough to copy or change them, so no file access happens under it.
 */
#include "engine/platform/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fstream>
#include <iterator>

namespace engine {
namespace {

// An empty path stays empty instead of becoming "/", the root directory.
std::string withTrailingSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// Falls back to "./" when getcwd fails, for instance because the path doesn't fit the buffer.
std::string workingDirectory() {
    char buffer[4096];
    return getcwd(buffer, sizeof(buffer)) ? withTrailingSlash(buffer) : std::string("./");
}

}  // namespace

FileUtils* FileUtils::getInstance() {
    static FileUtils instance;
    return &instance;
}

FileUtils::FileUtils() : m_writablePath(workingDirectory()) {}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) return "";
    if (filename[0] == '/') return filename;
    // Works on a copy, so the lock isn't held during the stat calls. With "a/" and "b/" listed,
    // "x.png" is tried as "a/x.png", then "b/x.png"; the first regular file wins.
    std::vector<std::string> searchPaths = getSearchPaths();
    for (const std::string& dir : searchPaths) {
        std::string candidate = dir + filename;
        if (isRegularFile(candidate)) return candidate;
    }
    std::string candidate = workingDirectory() + filename;
    return isRegularFile(candidate) ? candidate : std::string();
}

bool FileUtils::isRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int FileUtils::openRegularFileDescriptor(const std::string& path) {
    // Non-blocking, so a FIFO opens at once (and is refused) instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // st starts zeroed, so a failed fstat also ends up as EINVAL. The reason goes into errno
        // after close(), which may overwrite errno itself.
        const int reason = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = reason;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

FILE* FileUtils::openRegularFile(const std::string& path) {
    const int fd = openRegularFileDescriptor(path);
    if (fd < 0) return nullptr;
    FILE* file = ::fdopen(fd, "rb");
    // On success the stream owns the descriptor and fclose() closes it; on failure it is still
    // ours to close.
    if (!file) ::close(fd);
    return file;
}

bool FileUtils::isFileExist(const std::string& filename) const {
    return isRegularFile(fullPathForFilename(filename));
}

std::vector<unsigned char> FileUtils::getDataFromFile(const std::string& filename) const {
    std::string path = fullPathForFilename(filename);
    // An absolute path comes back unchecked and a missing relative one comes back empty; both are
    // sorted out here, before the stream could block on opening a FIFO.
    if (!isRegularFile(path)) return {};
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FileUtils::getStringFromFile(const std::string& filename) const {
    std::vector<unsigned char> data = getDataFromFile(filename);
    return std::string(data.begin(), data.end());
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_searchPaths.clear();
    for (const std::string& path : paths)
        if (!path.empty()) m_searchPaths.push_back(withTrailingSlash(path));
}

void FileUtils::addSearchPath(const std::string& path) {
    if (path.empty()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_searchPaths.push_back(withTrailingSlash(path));
}

std::vector<std::string> FileUtils::getSearchPaths() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_searchPaths;
}

std::string FileUtils::getWritablePath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writablePath;
}

void FileUtils::setWritablePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writablePath = path;
}

}  // namespace engine
