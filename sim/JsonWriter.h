#pragma once

#include <string>
#include <string_view>

namespace sim {

// One flat JSON object written field by field, as the simulator's output lines are. Keys are written as
// given; strings have quotes and backslashes escaped and control characters left out.
class JsonWriter {
public:
    void number(std::string_view key, double v, int decimals); // null when not finite
    void integer(std::string_view key, long long v);
    void boolean(std::string_view key, bool v);
    void string(std::string_view key, std::string_view v);
    // value: already JSON.
    void raw(std::string_view key, std::string_view value);
    std::string finish() const { return m_out + "}"; }

private:
    std::string m_out = "{";
};

} // namespace sim
