#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace client {

// The panel's network password from a file holding the number alone (a line end after it is fine). The file
// is refused when its group or others may read or change it; errors name the file, never its content.
std::optional<std::uint32_t> readPasswordFile(const std::string& path, std::string& error);

} // namespace client
