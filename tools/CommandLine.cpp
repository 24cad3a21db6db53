// The parts every command shares: the registry, error messages and argument parsing.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Command.h"

std::vector<TavoCommand>& tavoCommands() {
    // Created on the first call. Registrations run as static constructors in several files, in no
    // fixed order between them, so a plain global could be used before it exists.
    static std::vector<TavoCommand> commands;
    return commands;
}

std::map<std::string, std::string>& tavoCommandDetails() {
    static std::map<std::string, std::string> details;
    return details;
}

// Works byte by byte, so UTF-8 text other than the C1 controls passes through unchanged.
std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char escaped[8];
        if (byte == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte == 0x7f) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // U+0080 to U+009F: C1 controls, which some terminals take as escape sequences too.
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(text[++i]));
            out += escaped;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Handing the status back lets a caller report and return in one statement.
int commandError(const char* name, int status, const std::string& message) {
    std::fprintf(stderr, "tavo %s: %s\n", name, printable(message).c_str());
    return status;
}

void commandWarning(const char* name, const std::string& message) {
    std::fprintf(stderr, "tavo %s: warning: %s\n", name, printable(message).c_str());
}

int usageError(const char* name, const std::string& message) {
    std::fprintf(stderr, "tavo %s: %s\n", name, printable(message).c_str());
    // The usage line comes from the registry; for a name that is not registered it is left out.
    for (const auto& command : tavoCommands()) {
        if (std::string(command.name) == name) std::fprintf(stderr, "Usage: tavo %s %s\n", name, command.usage);
    }
    std::fprintf(stderr, "(tavo %s --help for more)\n", name);
    return EXIT_USAGE;
}

CommandArgs::CommandArgs(const char* command, std::vector<Option> options)
    : m_command(command), m_options(std::move(options)) {}

// Adds to the stored values and operands without clearing them, so one object is meant for one
// call. It stops at the first error, keeping what was read before it.
int CommandArgs::parse(const std::vector<std::string>& args) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A word such as -5 counts as an option here; as an operand it has to come after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            m_operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name=value" is taken as "--name value".
        std::string name = arg;
        std::string inlineValue;
        const size_t equals = arg.find('=');
        // Only the first equals sign splits: --out=a=b gives the value a=b, and --out= gives an
        // empty value. Words with a single dash are looked up whole.
        const bool hasInlineValue = arg.rfind("--", 0) == 0 && equals != std::string::npos;
        if (hasInlineValue) {
            name = arg.substr(0, equals);
            inlineValue = arg.substr(equals + 1);
        }
        const Option* option = nullptr;
        for (const auto& candidate : m_options) {
            if (name == candidate.name) option = &candidate;
        }
        if (!option) return usageError(m_command, "unknown option " + name);
        if (!option->takesValue) {
            if (hasInlineValue) return usageError(m_command, "option " + name + " takes no value");
            // Creates an empty entry, which is what makes has() true for an option without a
            // value.
            m_values[name];
            continue;
        }
        if (hasInlineValue) {
            m_values[name].push_back(inlineValue);
        } else if (i + 1 < args.size()) {
            // The next word is taken whatever it looks like, so "--rate -5" gives -5, and a "--"
            // here would be a value.
            m_values[name].push_back(args[++i]);
        } else {
            return usageError(m_command, "option " + name + " needs a value");
        }
    }
    return EXIT_OK;
}

const std::vector<std::string>& CommandArgs::values(const std::string& name) const {
    // Lets the function return a reference even when the option was not given.
    static const std::vector<std::string> none;
    auto it = m_values.find(name);
    return it == m_values.end() ? none : it->second;
}

std::string CommandArgs::value(const std::string& name) const {
    const auto& given = values(name);
    // An option given with an empty value looks the same as one not given; has() tells them apart.
    return given.empty() ? std::string() : given.back();
}

bool parseInteger(const std::string& text, long long minValue, long long maxValue, long long& value) {
    // strtoll would skip leading white space, so it is refused beforehand.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // errno reports overflow, and end must reach the closing NUL: "12abc" stops at the a and is
    // refused. value is written only on success.
    if (errno != 0 || !end || *end != '\0' || parsed < minValue || parsed > maxValue) return false;
    value = parsed;
    return true;
}

bool parseNumber(const std::string& text, double& value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan" and turns 1e999 into infinity; the finite check refuses
    // all three.
    if (!end || *end != '\0' || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}
