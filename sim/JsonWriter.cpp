/*
 * Each typed writer turns its value into JSON text and passes it to raw, which alone appends to
 * the object.
 */
#include "sim/JsonWriter.h"

#include <cmath>
#include <cstdio>

namespace sim {

void JsonWriter::number(std::string_view key, double v, int decimals) {
    char buf[64];
    if (!std::isfinite(v))
        std::snprintf(buf, sizeof buf, "null");
    else
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    raw(key, buf);
}

void JsonWriter::integer(std::string_view key, long long v) {
    raw(key, std::to_string(v));
}

void JsonWriter::boolean(std::string_view key, bool v) {
    raw(key, v ? "true" : "false");
}

void JsonWriter::string(std::string_view key, std::string_view v) {
    std::string s = "\"";
    for (char c : v) {
        if (c == '"' || c == '\\')
            s += '\\';
        // Without the cast, bytes from 0x80 up, as in UTF-8, would be negative where char is
        // signed and get dropped.
        if (static_cast<unsigned char>(c) >= 0x20)
            s += c;
    }
    raw(key, s + "\"");
}

void JsonWriter::raw(std::string_view key, std::string_view value) {
    // The text starts as a lone brace, so a longer one already holds a field.
    if (m_out.size() > 1)
        m_out += ',';
    m_out += '"';
    m_out += key;
    m_out += "\":";
    m_out += value;
}

} // namespace sim
