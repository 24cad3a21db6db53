/*
 * Builds a renamed, enlarged copy of the library's CJK font in a temporary folder, with a
 * fontconfig file that prefers it, and can run the test binary again under such a file. The
 * constructor patches the font's bytes in memory and then writes font and configuration side by
 * side. The configuration reaches fontconfig through the environment of a new process, so the
 * ConflictingFonts object must outlive that run: its TempDir deletes both files.
 */
#include "support/ConflictingFonts.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/text/FontLibrary.h"

namespace testsupport {
namespace {

uint32_t readBe32(const std::string& b, size_t at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint8_t(b[at + 3]);
}
uint16_t readBe16(const std::string& b, size_t at) { return uint16_t((uint8_t(b[at]) << 8) | uint8_t(b[at + 1])); }

// Scales every face's glyphs by 3/2: a smaller em square makes the same outlines larger.
void enlargeGlyphs(std::string& font) {
    // A plain font has its table directory at offset 0; a ttcf collection stores a face count at
    // byte 8 and one directory offset per face from byte 12.
    std::vector<size_t> faces = {0};
    if (font.compare(0, 4, "ttcf") == 0) {
        faces.clear();
        for (uint32_t i = 0, n = readBe32(font, 8); i < n; ++i) faces.push_back(readBe32(font, 12 + 4 * i));
    }
    for (size_t face : faces) {
        for (uint16_t t = 0, tables = readBe16(font, face + 4); t < tables; ++t) {
            // Table records of 16 bytes follow a 12-byte header. The table's offset, at +8 in its
            // record, counts from the start of the file, and unitsPerEm lies 18 bytes into head.
            const size_t record = face + 12 + 16 * size_t(t);
            if (font.compare(record, 4, "head") != 0) continue;
            const size_t unitsPerEm = readBe32(font, record + 8) + 18;
            // An em of 1000 units becomes 666, so an outline 500 units wide grows from 0.5 to
            // about 0.75 em.
            const uint16_t scaled = uint16_t(readBe16(font, unitsPerEm) * 2 / 3);
            font[unitsPerEm] = char(scaled >> 8);
            font[unitsPerEm + 1] = char(scaled & 0xFF);
        }
    }
}

// Replaces every occurrence of `from` with `to` (of the same length), in ASCII and in UTF-16BE.
void rename(std::string& font, const std::string& from, const std::string& to) {
    std::string wideFrom, wideTo;
    for (size_t i = 0; i < from.size(); ++i) {
        wideFrom += std::string(1, '\0') + from[i];
        wideTo += std::string(1, '\0') + to[i];
    }
    for (const auto& [a, b] : {std::make_pair(from, to), std::make_pair(wideFrom, wideTo)}) {
        // Equal lengths keep the table offsets valid, and the search resumes behind the
        // replacement.
        for (size_t at = font.find(a); at != std::string::npos; at = font.find(a, at + b.size()))
            font.replace(at, a.size(), b);
    }
}

}  // namespace

ConflictingFonts::ConflictingFonts() {
    engine::FontLibrary& fonts = engine::FontLibrary::getInstance();
    engine::FontFace* cjk = fonts.faceFor("Helvetica", U'中');
    // Returning here leaves configFile() empty. The length check also keeps the subtraction below
    // from wrapping.
    if (!cjk || cjk == fonts.primaryFace("Helvetica") || cjk->family().size() < 9) return;
    // The new name has exactly the old length: 15 characters give "Conflict" and seven X.
    m_family = "Conflict" + std::string(cjk->family().size() - 8, 'X');
    std::string font = readFile(cjk->file());
    rename(font, cjk->family(), m_family);
    enlargeGlyphs(font);
    const std::string name = cjk->file().substr(cjk->file().find_last_of('.'));
    writeFile(m_dir.file("conflicting" + name), font);
    const std::string prefer = "<prefer><family>" + m_family + "</family></prefer>";
    m_configFile = m_dir.file("fonts.conf");
    const std::string config[] = {
        "<?xml version=\"1.0\"?>",
        "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">",
        "<fontconfig>",
        "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>",
        "  <dir>" + m_dir.path() + "</dir>",
        "  <cachedir>" + m_dir.path() + "cache</cachedir>",
        "  <alias binding=\"strong\"><family>Helvetica</family>" + prefer + "</alias>",
        "  <alias binding=\"strong\"><family>sans-serif</family>" + prefer + "</alias>",
        "  <match><test name=\"lang\" compare=\"contains\"><string>zh</string></test>",
        "    <edit name=\"family\" mode=\"prepend\" binding=\"strong\"><string>" + m_family + "</string></edit>",
        "  </match>",
        "</fontconfig>",
    };
    std::string text;
    for (const std::string& line : config) text += line + "\n";
    writeFile(m_configFile, text);
}

int rerunWithFontConfig(const std::string& configFile, const std::string& filter, std::string& output) {
    TempDir dir;
    const std::string log = dir.file("output.txt");
    // Everything the child needs is made before the fork: it only redirects and executes.
    std::vector<std::string> environment = {"FONTCONFIG_FILE=" + configFile};
    // An inherited FONTCONFIG_FILE is dropped, so the child finds just the one set above.
    for (char** entry = environ; *entry; ++entry) {
        if (std::string(*entry).rfind("FONTCONFIG_FILE=", 0) != 0) environment.emplace_back(*entry);
    }
    std::vector<char*> envp;
    // These pointers lead into the strings of environment, which must not change from here on.
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string filterArg = "--gtest_filter=" + filter;
    std::string program = "rerun";
    char* argv[] = {program.data(), filterArg.data(), nullptr};
    // The descriptor itself closes on exec; the copies dup2 makes as 1 and 2 stay open.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        // _exit skips the parent's exit handlers and buffered output, which the forked child has
        // inherited.
        if (dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
        execve("/proc/self/exe", argv, envp.data());
        _exit(127);
    }
    close(out);
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    output = readFile(log);
    // A child killed by signal 11 gives 139, as in a shell.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace testsupport
