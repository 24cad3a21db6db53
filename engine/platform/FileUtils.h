#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

// Finds and reads files for the engine. Relative names are looked up in the
// search paths in order, then in the working directory; absolute paths are used
// as they are. Safe to call from any thread.
class FileUtils {
public:
    static FileUtils* getInstance();

    // Full path of an existing file, or "" when a relative name is found nowhere.
    // An absolute path comes back unchanged whether it exists or not.
    std::string fullPathForFilename(const std::string& filename) const;
    bool isFileExist(const std::string& filename) const;

    // True when path names a regular file (links followed). A FIFO, a device or a socket is
    // never read as a source: opening or reading it may never end.
    static bool isRegularFile(const std::string& path);
    // Opens path for reading when it is a regular file, without waiting on whatever it turns
    // out to be: a descriptor (close-on-exec, blocking), or -1 with errno (ENOENT, EISDIR or,
    // for anything else that is no regular file, EINVAL).
    static int openRegularFileDescriptor(const std::string& path);
    // The same as a stream ("rb"); null on failure.
    static FILE* openRegularFile(const std::string& path);

    // Whole file as bytes (empty when missing or unreadable) or as text.
    std::vector<unsigned char> getDataFromFile(const std::string& filename) const;
    std::string getStringFromFile(const std::string& filename) const;

    // Directories searched for relative names; a trailing "/" is added when missing.
    void setSearchPaths(const std::vector<std::string>& paths);
    void addSearchPath(const std::string& path);
    std::vector<std::string> getSearchPaths() const;

    // Where the engine writes files (render-texture saves). Names are appended
    // directly, so a directory given here should end with "/". Starts as the
    // working directory.
    std::string getWritablePath() const;
    void setWritablePath(const std::string& path);

private:
    FileUtils();
    mutable std::mutex m_mutex;
    std::vector<std::string> m_searchPaths;
    std::string m_writablePath;
};

}  // namespace engine
