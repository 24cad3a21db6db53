#pragma once

#include <map>
#include <string>
#include <vector>

// What every command is given besides its arguments: the options all commands share.
struct CommandContext {
    bool verbose = false;  // -v: say what is read and used (the files, the fonts), for the user
};

// One subcommand of the `tavo` program. Each lives in its own file under tools/
// and registers itself with a static TavoCommandRegistration.
struct TavoCommand {
    const char* name;
    const char* usage;    // arguments, shown by --help
    const char* summary;  // one line, shown by --help
    // Returns the exit status: 0 ok, 1 failed, 2 bad usage.
    int (*run)(const std::vector<std::string>& args, const CommandContext& context);
};

enum ExitStatus { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

std::vector<TavoCommand>& tavoCommands();

struct TavoCommandRegistration {
    explicit TavoCommandRegistration(const TavoCommand& command) { tavoCommands().push_back(command); }
};

// Optional longer help of a command (its options, one per line), shown by `tavo COMMAND --help`.
std::map<std::string, std::string>& tavoCommandDetails();

struct TavoCommandDetails {
    TavoCommandDetails(const char* name, const char* details) { tavoCommandDetails()[name] = details; }
};

// Text from a document (or a file name) as it may be printed: control characters (C0, DEL, C1)
// escaped ("\x1b", "\n", "\u009b"), so a story cannot drive the terminal; the rest as it is.
std::string printable(const std::string& text);

// Prints "tavo NAME: message" (printable) to standard error and returns status.
int commandError(const char* name, int status, const std::string& message);
// Prints "tavo NAME: warning: message" (printable) to standard error.
void commandWarning(const char* name, const std::string& message);
// Prints "tavo NAME: message" and the command's usage line to standard error; returns EXIT_USAGE.
int usageError(const char* name, const std::string& message);

// A command's arguments split into options and operands. Options are declared with
// whether they take a value; an option may be given more than once; "--" ends the
// options; "-" and words not starting with "-" are operands.
class CommandArgs {
public:
    struct Option {
        const char* name;  // "--rate"
        bool takesValue;
    };

    CommandArgs(const char* command, std::vector<Option> options);

    // Returns EXIT_OK, or EXIT_USAGE after printing what was wrong ("unknown option -b",
    // "option --rate needs a value") with the usage line.
    int parse(const std::vector<std::string>& args);

    bool has(const std::string& name) const { return m_values.count(name) != 0; }
    // Every value given to the option, in order (empty when it was not given).
    const std::vector<std::string>& values(const std::string& name) const;
    // The last value given to the option, or "" when it was not given.
    std::string value(const std::string& name) const;
    const std::vector<std::string>& operands() const { return m_operands; }

private:
    const char* m_command;
    std::vector<Option> m_options;
    std::map<std::string, std::vector<std::string>> m_values;
    std::vector<std::string> m_operands;
};

// Whole numbers in [minValue, maxValue]; anything else (fractions, trailing text, overflow) is refused.
bool parseInteger(const std::string& text, long long minValue, long long maxValue, long long& value);
// A finite decimal number.
bool parseNumber(const std::string& text, double& value);
