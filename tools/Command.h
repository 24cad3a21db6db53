#pragma once

#include <string>
#include <vector>

// One subcommand of the `tavo` program. Each lives in its own file under tools/
// and registers itself with a static TavoCommandRegistration.
struct TavoCommand {
    const char* name;
    const char* usage;    // arguments, shown by --help
    const char* summary;  // one line, shown by --help
    // Returns the exit status: 0 ok, 1 failed, 2 bad usage.
    int (*run)(const std::vector<std::string>& args);
};

enum ExitStatus { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

std::vector<TavoCommand>& tavoCommands();

struct TavoCommandRegistration {
    explicit TavoCommandRegistration(const TavoCommand& command) { tavoCommands().push_back(command); }
};

// Prints "tavo NAME: message" to standard error and returns status.
int commandError(const char* name, int status, const std::string& message);
