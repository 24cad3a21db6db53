#pragma once

#include <string>
#include <vector>

// One output of a command, written so that a failure never costs the user the file
// that was there: a regular file (or a name not yet taken) is written under a
// temporary name beside it and renamed over it by commit(); an existing special
// file (a device, a pipe, /dev/stdout) gets the finished temporary file copied into
// it. "-" is the standard output, written like a special file. A directory is refused.
// Whatever is not committed is removed.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes the temporary file. False with the reason in words ("cannot write x: ...").
    bool open(const std::string& target, std::string& error);
    // Where the work writes: the temporary file.
    const std::string& path() const { return m_tempPath; }
    const std::string& target() const { return m_target; }
    // The target is a device or a pipe (it may be the standard output).
    bool isSpecial() const { return m_special; }
    // Puts the finished file in place. False with the reason in words.
    bool commit(std::string& error);

private:
    void discard();

    std::string m_target;      // as the user gave it
    std::string m_finalPath;   // where the rename goes (symbolic links followed)
    std::string m_tempPath;
    std::string m_scratchDir;  // holds the temporary file of a special target
    bool m_special = false;
};

// Commits several outputs of one command, devices and pipes first (a copy into them is what
// may still fail), so a failure leaves no output renamed into place.
bool commitAll(const std::vector<OutputFile*>& outputs, std::string& error);

// True when both names are one file: the same device and inode when both exist, otherwise the same
// resolved folder and name (so outputs not written yet compare too: "x" and "./x"). "-" is the
// standard output.
bool sameFile(const std::string& a, const std::string& b);
// The first of inputs that is the same file as output, or "" when none is.
std::string inputSameAs(const std::vector<std::string>& inputs, const std::string& output);

// A file a command reads or writes, with what it is to the user ("the film", "the story's picture").
struct RoleFile {
    std::string role;
    std::string path;
    bool framesFolder = false;  // an output folder of numbered frames ("000042.png")
};

// Why outputs cannot be written as given, "" when they can: an output that is one of the inputs
// ("the film would overwrite the story's picture media/harbour.png") or two outputs that are one
// file ("the film and the PCM are the same file x.mp4"). Checked before anything is written.
std::string outputConflict(const std::vector<RoleFile>& outputs, const std::vector<RoleFile>& inputs);

// "cannot write x: it is a dangling link (to y)" for a symbolic link that points nowhere, else "".
// A link to a file is written through.
std::string danglingLinkProblem(const std::string& path);

// "the system's reason" for an errno value.
std::string reasonFor(int error);
