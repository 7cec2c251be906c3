#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The command-line grammar that every program of the project shares: long options as `--name value` or
// `--name=value`, flags without a value, `-h` for `--help`, `--` before words that look like options, and
// options that belong to some commands only. Words that do not start with `--` (a command, its arguments,
// negative numbers) are kept in order for the program to judge.
namespace cli {

struct Option {
    std::string_view name;      // "--host"
    std::string_view valueName; // empty: a flag that takes no value
    std::string_view help;      // one sentence for the usage text; empty: left out of it
    // Stores the value (empty for a flag); false when the value is not acceptable.
    std::function<bool(const std::string&)> apply;
    // The commands (first words) the option belongs to; empty: every command, or a program without commands.
    std::vector<std::string_view> commands = {};
};

struct Given {
    std::string_view name; // the option's name
    std::size_t first = 0; // where it stands in the arguments
    std::size_t last = 0;  // where its value stands (first for a flag or an inline value)
};

struct Parsed {
    std::vector<std::string> words; // everything that is not an option, in order
    std::vector<Given> given;       // the options, in order
    bool has(std::string_view name) const;
};

class OptionParser {
public:
    // program prefixes every error line ("tevoctl: ...").
    OptionParser(std::string program, std::vector<Option> options);

    // Applies every option in order. Empty, with error set to one line, on an unknown option, a missing or
    // refused value, or a value given to a flag.
    std::optional<Parsed> parse(const std::vector<std::string>& args, std::string& error) const;

    // Refuses the first option given that does not belong to command.
    bool checkCommand(const Parsed& parsed, std::string_view command, std::string& error) const;

    // Refuses words beyond the first allowed ones, naming the first extra one.
    bool checkWords(const Parsed& parsed, std::size_t allowed, std::string& error) const;

    // "  --name VALUE   help" lines, the help starting in column (or on a line of its own when the name is
    // longer).
    std::string optionLines(std::size_t column) const;

    const std::string& program() const { return m_program; }

private:
    const Option* find(std::string_view name) const;
    std::string fail(const std::string& message) const { return m_program + ": " + message; }

    std::string m_program;
    std::vector<Option> m_options;
};

// A whole number or a finite decimal number within [low, high], nothing else around it.
template <typename T>
bool parseNumber(const std::string& text, T& out, T low, T high) {
    T v{};
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || !(v >= low && v <= high))
        return false;
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(v))
            return false;
    }
    out = v;
    return true;
}

// A TCP or UDP port, 1..65535.
bool parsePort(const std::string& text, std::uint16_t& out);

} // namespace cli
