#include "render/PrivateDir.h"

#include <stdlib.h>

#include <filesystem>

PrivateDir::PrivateDir(const std::string& role) {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / ("tavo-" + role + "-XXXXXX")).string();
    if (!error && mkdtemp(pattern.data())) m_path = pattern + "/";
}

PrivateDir::~PrivateDir() {
    if (m_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}
