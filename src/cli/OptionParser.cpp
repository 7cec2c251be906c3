/*
 * Reads a command line against a table of options and builds the help text from that table.
 * Parsing walks the arguments once, calls the setter of an option as soon as its value is known,
 * and records where it stood; other words are collected for the caller. The command and word
 * checks work on that record afterwards, so parsing must come first. Failures are reported as one
 * line prefixed with the program's name.
 */
#include "cli/OptionParser.h"

#include <algorithm>
#include <cstdint>

namespace cli {

// Names are compared in full with their dashes; a given -h is found as "--help".
bool Parsed::has(std::string_view name) const {
    return std::any_of(given.begin(), given.end(), [&](const Given& g) { return g.name == name; });
}

OptionParser::OptionParser(std::string program, std::vector<Option> options)
    : m_program(std::move(program)), m_options(std::move(options)) {}

// The pointer leads into the parser's own table and is valid as long as the parser. If a name is
// listed twice, the first entry wins.
const Option* OptionParser::find(std::string_view name) const {
    for (const auto& o : m_options)
        if (o.name == name)
            return &o;
    return nullptr;
}

// Setters run during the walk, so options before a failing one have already taken effect when
// nullopt is returned. A repeated option runs its setter again.
std::optional<Parsed> OptionParser::parse(const std::vector<std::string>& args, std::string& error) const {
    Parsed parsed;
    bool onlyWords = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (!onlyWords && arg == "--") {
            onlyWords = true;
            continue;
        }
        if (!onlyWords && arg == "-h")
            arg = "--help";
        // A lone dash, a negative number or a short word is a word, never an option.
        if (onlyWords || arg.size() < 3 || !arg.starts_with("--")) {
            parsed.words.push_back(arg);
            continue;
        }
        std::string value;
        bool inlineValue = false;
        // Only the first '=' splits, so "--backlight=/a=b" gives the value "/a=b".
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            inlineValue = true;
        }
        const Option* option = find(arg);
        if (!option) {
            error = fail("unknown option '" + arg + "'");
            return std::nullopt;
        }
        const std::size_t first = i;
        if (option->valueName.empty()) {
            if (inlineValue) {
                error = fail(arg + " takes no value");
                return std::nullopt;
            }
        } else if (!inlineValue) {
            if (i + 1 >= args.size()) {
                error = fail(arg + " needs a value " + std::string(option->valueName));
                return std::nullopt;
            }
            // The next argument is taken as it stands, dashes included, which lets a value be a
            // negative number.
            value = args[++i];
        }
        if (!option->apply(value)) {
            error = fail("bad value '" + value + "' for " + arg);
            return std::nullopt;
        }
        // For "--scale 2" at the start, first is 0 and last is 1; for "--scale=2" both are 0. The
        // name is the table's view, since arg is gone after this round.
        parsed.given.push_back({option->name, first, i});
    }
    return parsed;
}

bool OptionParser::checkCommand(const Parsed& parsed, std::string_view command, std::string& error) const {
    for (const auto& g : parsed.given) {
        // The lookup cannot fail as long as parsed came from this same parser.
        const auto& commands = find(g.name)->commands;
        if (!commands.empty() && std::find(commands.begin(), commands.end(), command) == commands.end()) {
            error = fail(std::string(g.name) + " does not belong to " + std::string(command));
            return false;
        }
    }
    return true;
}

bool OptionParser::checkWords(const Parsed& parsed, std::size_t allowed, std::string& error) const {
    if (parsed.words.size() <= allowed)
        return true;
    error = fail("unexpected argument '" + parsed.words[allowed] + "'");
    return false;
}

std::string OptionParser::optionLines(std::size_t column) const {
    std::string text;
    for (const auto& o : m_options) {
        if (o.help.empty())
            continue;
        std::string left = "  " + std::string(o.name);
        if (!o.valueName.empty())
            left += " " + std::string(o.valueName);
        // With column 26, "  --scale N" is padded from 11 characters, while "  --hand-over
        // direct|systemd" has 28 and sends its help to the next line.
        if (left.size() < column)
            left.resize(column, ' ');
        else
            left += "\n" + std::string(column, ' ');
        text += left + std::string(o.help) + "\n";
    }
    return text;
}

bool parsePort(const std::string& text, std::uint16_t& out) {
    // A number too large for 16 bits, such as 70000, fails in the conversion instead of wrapping;
    // 0 fails on the lower bound.
    return parseNumber<std::uint16_t>(text, out, 1, 65535);
}

} // namespace cli
