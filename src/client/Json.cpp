/*
 * Writes JSON straight into strings, without building a tree first. Each add call appends a key
 * and a finished value to m_body, and str only puts the braces around it, so objects nest by
 * passing one's text to another's addRaw. Keys and text values share the escaping in jsonString.
 */
#include "client/Json.h"

#include <cstdio>

namespace client {

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x",
                              static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += buf;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string jsonStringArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + jsonString(items[i]);
    return out + "]";
}

// A non-empty body means a member came before, hence the comma. Duplicate keys are not detected.
void JsonObject::key(std::string_view k) {
    if (!m_body.empty())
        m_body += ",";
    m_body += jsonString(k) + ":";
}

JsonObject& JsonObject::add(std::string_view k, std::int64_t value) {
    key(k);
    m_body += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::add(std::string_view k, std::string_view text) {
    key(k);
    m_body += jsonString(text);
    return *this;
}

JsonObject& JsonObject::addBool(std::string_view k, bool value) {
    key(k);
    m_body += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::addNull(std::string_view k) {
    key(k);
    m_body += "null";
    return *this;
}

// The value is neither checked nor escaped, so the caller must pass complete JSON.
JsonObject& JsonObject::addRaw(std::string_view k, std::string_view value) {
    key(k);
    m_body += value;
    return *this;
}

} // namespace client
