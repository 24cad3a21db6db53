#pragma once

#include <string>

// An output written under a temporary name in its own folder and given its real
// name only when complete, so a failed or interrupted render never leaves a
// partial file (nor destroys an older one of the same name).
class PendingFile {
public:
    explicit PendingFile(const std::string& finalPath);
    ~PendingFile();  // removes the temporary file unless committed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& tempPath() const { return m_tempPath; }
    const std::string& finalPath() const { return m_finalPath; }
    // Checks that the folder takes a new file (creates and removes the temporary one).
    bool isWritable() const;
    // Moves the temporary file to the final name; false when that fails.
    bool commit();

private:
    std::string m_finalPath;
    std::string m_tempPath;
    bool m_committed = false;
};
