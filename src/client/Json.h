#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace client {

// Builds one JSON object; keys in the order they are added.
class JsonObject {
public:
    JsonObject& add(std::string_view key, std::int64_t value);
    JsonObject& add(std::string_view key, std::string_view text);
    JsonObject& add(std::string_view key, const char* text) { return add(key, std::string_view(text)); }
    JsonObject& addBool(std::string_view key, bool value);
    JsonObject& addNull(std::string_view key);
    // value: already JSON (an object or an array).
    JsonObject& addRaw(std::string_view key, std::string_view value);
    std::string str() const { return "{" + m_body + "}"; }

private:
    void key(std::string_view k);
    std::string m_body;
};

std::string jsonString(std::string_view text);
// A JSON array of strings.
std::string jsonStringArray(const std::vector<std::string>& items);

} // namespace client
