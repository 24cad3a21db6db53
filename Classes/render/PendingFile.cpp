/*
 * Writes go to a hidden per-process name beside the target, and a rename then puts the finished
 * file in place.
 */
#include "render/PendingFile.h"

#include <unistd.h>

#include <cstdio>

namespace {

// "dir/film.mp4" -> "dir/.film.mp4.PID.part": hidden, beside the final name (rename stays in one file system).
std::string temporaryName(const std::string& finalPath) {
    const size_t slash = finalPath.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    return dir + "." + name + "." + std::to_string(getpid()) + ".part";
}

}  // namespace

PendingFile::PendingFile(const std::string& finalPath) : m_finalPath(finalPath), m_tempPath(temporaryName(finalPath)) {}

PendingFile::~PendingFile() {
    if (!m_committed) std::remove(m_tempPath.c_str());
}

bool PendingFile::isWritable() const {
    // Opening with "wb" empties whatever has the temporary name, so this must run before the
    // output is written.
    FILE* probe = std::fopen(m_tempPath.c_str(), "wb");
    if (!probe) return false;
    std::fclose(probe);
    std::remove(m_tempPath.c_str());
    return true;
}

bool PendingFile::commit() {
    // The rename replaces an older file whole; if it fails, the destructor still removes the
    // temporary one.
    m_committed = std::rename(m_tempPath.c_str(), m_finalPath.c_str()) == 0;
    return m_committed;
}
