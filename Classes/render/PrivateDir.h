#pragma once

#include <string>

// A fresh folder of its own under the system's temporary folder, removed with
// everything in it when the object goes. The render hands such folders to the
// player (screenshots: the player empties its screenshot folder of pictures) and
// to the merge (which deletes what it mixes), so no user file is ever touched.
class PrivateDir {
public:
    // `role` goes into the folder's name ("tavo-ROLE-<host>-<pid>-XXXXXX"). Folders of that role
    // that a process of this machine left when it was killed are removed first.
    explicit PrivateDir(const std::string& role);
    ~PrivateDir();
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;

    bool isValid() const { return !m_path.empty(); }
    // Ends with "/"; empty when the folder could not be made.
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};
