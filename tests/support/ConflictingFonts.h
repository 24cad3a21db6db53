#pragma once

#include <string>

#include "support/TestSupport.h"

namespace testsupport {

// A fontconfig configuration for FONTCONFIG_FILE that shows the system's fonts plus
// a conflicting CJK font: a copy of the CJK font the library draws Chinese with,
// renamed and with its glyphs drawn half again as large, which the configuration
// prefers for "Helvetica", sans-serif and Chinese text. Whatever asks the system's
// fontconfig for a face gets the conflicting one. Needs nothing installed beyond
// the library's own fonts.
class ConflictingFonts {
public:
    ConflictingFonts();
    // Empty when the library has no CJK font to copy.
    const std::string& configFile() const { return m_configFile; }
    const std::string& family() const { return m_family; }
    // The folder of the conflicting font (and of the configuration).
    const std::string& fontDir() const { return m_dir.path(); }

private:
    TempDir m_dir;
    std::string m_configFile;
    std::string m_family;
};

// Runs this test program again, only the tests `filter` names, with FONTCONFIG_FILE
// set to `configFile`; returns its exit status and leaves its output in `output`.
int rerunWithFontConfig(const std::string& configFile, const std::string& filter, std::string& output);

}  // namespace testsupport
