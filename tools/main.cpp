/*
 * Entry point of the program: it handles the global options, then passes the remaining arguments
 * to the registered command whose name matches and returns that command's status. The command list
 * is filled by static objects before main runs.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Command.h"
#include "TavoInterface.h"

std::vector<TavoCommand>& tavoCommands() {
    // A local static is built on first call, so registrations work whichever source file is
    // initialized first.
    static std::vector<TavoCommand> commands;
    return commands;
}

int commandError(const char* name, int status, const std::string& message) {
    std::fprintf(stderr, "tavo %s: %s\n", name, message.c_str());
    return status;
}

namespace {

void printHelp(FILE* out) {
    std::fprintf(out,
                 "Usage: tavo COMMAND [ARGS...]\n"
                 "       tavo --version | --help\n\n"
                 "Tavo turns a story document (a JSON scenario) into an animated, voiced short film.\n\n"
                 "Commands:\n");
    // Sorts a copy, leaving the shared list in registration order.
    auto commands = tavoCommands();
    std::sort(commands.begin(), commands.end(),
              [](const TavoCommand& a, const TavoCommand& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const auto& c : commands) std::fprintf(out, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
    std::fprintf(out, "\nExit status: 0 ok, 1 failed, 2 bad usage.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printHelp(stderr);
        return EXIT_USAGE;
    }
    const std::string first = argv[1];
    if (first == "--version") {
        std::printf("%s\n", TavoGetVersion());
        return EXIT_OK;
    }
    // Tested before the registered names, so a command called "help" would not be reached.
    if (first == "--help" || first == "-h" || first == "help") {
        printHelp(stdout);
        return EXIT_OK;
    }
    for (const auto& c : tavoCommands()) {
        // With `tavo check`, argc is 2 and the range is empty, so the command gets no arguments
        // and must check the count itself.
        if (first == c.name) return c.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "tavo: unknown command '%s' (see tavo --help)\n", first.c_str());
    return EXIT_USAGE;
}
