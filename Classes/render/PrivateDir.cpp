/*
 * Makes a temporary folder on construction and deletes it on destruction; if it can't be made, the
 * path stays empty and there is nothing to delete.
 */
#include "render/PrivateDir.h"

#include <stdlib.h>

#include <filesystem>

#include "common/TempName.h"

PrivateDir::PrivateDir(const std::string& role) {
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error) return;
    const std::string prefix = "tavo-" + role + "-";
    // What a killed render of this machine left behind goes first.
    removeStaleTemps(temp.string(), prefix);
    std::string pattern = (temp / tempNamePattern(prefix)).string();
    // mkdtemp writes the chosen name into `pattern` itself.
    if (mkdtemp(pattern.data())) m_path = pattern + "/";
}

PrivateDir::~PrivateDir() {
    if (m_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}
