#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

#include "Command.h"
#include "TavoInterface.h"
#include "common/TavoLog.h"
#include "engine/platform/AndroidLog.h"

namespace {

const char* kCommonOptions =
    "  -h, --help        this help\n"
    "  -v, --verbose     say what is read and used: the files, the fonts\n"
    "  --debug           show the library's own log lines on standard error\n"
    "  --log FILE        append the library's own log lines to FILE\n";

void printHelp(FILE* out) {
    std::fprintf(out,
                 "Usage: tavo COMMAND [ARGS...]\n"
                 "       tavo --version | --help\n"
                 "       tavo COMMAND --help\n\n"
                 "Tavo turns a story document (a JSON scenario) into an animated, voiced short film.\n\n"
                 "Commands:\n");
    auto commands = tavoCommands();
    std::sort(commands.begin(), commands.end(),
              [](const TavoCommand& a, const TavoCommand& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const auto& c : commands) std::fprintf(out, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
    std::fprintf(out, "\nOptions of every command:\n%s", kCommonOptions);
    std::fprintf(out, "\nExit status: 0 ok, 1 failed, 2 bad usage.\n");
}

void printCommandHelp(const TavoCommand& command) {
    std::printf("Usage: tavo %s %s\n\n%s\n", command.name, command.usage, command.summary);
    const auto details = tavoCommandDetails().find(command.name);
    if (details != tavoCommandDetails().end()) std::printf("\n%s", details->second.c_str());
    std::printf("\nOptions of every command:\n%s\nExit status: 0 ok, 1 failed, 2 bad usage.\n", kCommonOptions);
}

// Where the library's log lines go: nowhere on an ordinary run (messages for the user
// come from the commands, more of them with -v), standard error with --debug, a file with --log.
struct LogChoice {
    bool verbose = false;
    bool debug = false;
    std::string file;
    bool wantsHelp = false;
};

// Takes the options every command shares out of the arguments (up to a "--").
bool takeCommonOptions(std::vector<std::string>& args, LogChoice& choice, std::string& error) {
    std::vector<std::string> rest;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded) {
            rest.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
            rest.push_back(arg);
        } else if (arg == "-v" || arg == "--verbose") {
            choice.verbose = true;
        } else if (arg == "--debug") {
            choice.debug = true;
        } else if (arg == "-h" || arg == "--help") {
            choice.wantsHelp = true;
        } else if (arg == "--log" || arg.rfind("--log=", 0) == 0) {
            if (arg != "--log") {
                choice.file = arg.substr(6);
            } else if (i + 1 < args.size()) {
                choice.file = args[++i];
            } else {
                error = "option --log needs a value";
                return false;
            }
            if (choice.file.empty()) {
                error = "option --log needs a file name";
                return false;
            }
        } else {
            rest.push_back(arg);
        }
    }
    args.swap(rest);
    return true;
}

// False with the reason when the log file cannot be written.
bool applyLogChoice(const LogChoice& choice, std::string& error) {
    engine::setLogToStderr(choice.debug);
    if (choice.file.empty()) return true;
    FILE* probe = std::fopen(choice.file.c_str(), "a");
    if (!probe) {
        error = "cannot write the log " + choice.file + ": " + std::strerror(errno);
        return false;
    }
    std::fclose(probe);
    TavoLog::getInstance()->setLogPath(choice.file);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away (`tavo render -o /dev/stdout | head -c 100`) is a write error
    // ("Broken pipe", exit 1) that removes the scratch files, not a death by SIGPIPE that leaves them.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--version") {
        std::printf("%s\n", TavoGetVersion());
        return EXIT_OK;
    }
    // The shared options may come before the command or among its arguments.
    LogChoice choice;
    std::string error;
    const bool optionsRead = takeCommonOptions(args, choice, error);
    if (optionsRead && !args.empty() && args[0] == "--version") {
        std::printf("%s\n", TavoGetVersion());
        return EXIT_OK;
    }
    if (args.empty() || args[0] == "help") {
        printHelp(choice.wantsHelp || !args.empty() ? stdout : stderr);
        return choice.wantsHelp || !args.empty() ? EXIT_OK : EXIT_USAGE;
    }
    const std::string name = args[0];
    args.erase(args.begin());
    for (const auto& c : tavoCommands()) {
        if (name != c.name) continue;
        if (!optionsRead) return usageError(c.name, error);
        if (choice.wantsHelp) {
            printCommandHelp(c);
            return EXIT_OK;
        }
        if (!applyLogChoice(choice, error)) return commandError(c.name, EXIT_FAILED, error);
        // The library reports by return values; what the standard library may still throw
        // (a file name the system refuses, memory) ends the command with its reason.
        try {
            CommandContext context;
            context.verbose = choice.verbose;
            return c.run(args, context);
        } catch (const std::exception& e) {
            return commandError(c.name, EXIT_FAILED, e.what());
        } catch (...) {
            return commandError(c.name, EXIT_FAILED, "unexpected failure");
        }
    }
    std::fprintf(stderr, "tavo: unknown command '%s' (see tavo --help)\n", name.c_str());
    return EXIT_USAGE;
}
