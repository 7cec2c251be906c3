#pragma once

#include "support/TempDir.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace testsupport {

// What tests/support/validate-json says about jsonLines (one JSON value a line) against a schema file: empty
// when every value is accepted, else its refusals. Needs python3-jsonschema.
inline std::string schemaErrors(const std::filesystem::path& schema, const std::string& jsonLines) {
    TempDir dir;
    writeText(dir / "values.json", jsonLines);
    const std::string command = std::string("'") + TEVO_SOURCE_DIR + "/tests/support/validate-json' '" +
                                schema.string() + "' '" + (dir / "values.json").string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return "cannot start validate-json";
    std::string said;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        said += buffer;
    const int status = ::pclose(pipe);
    if (status != 0 && said.empty())
        said = "validate-json failed with status " + std::to_string(status);
    return status == 0 ? std::string() : said;
}

// The schema of a tevoctl command's JSON.
inline std::filesystem::path tevoctlSchema(const std::string& name) {
    return std::filesystem::path(TEVO_SOURCE_DIR) / "tools" / "tevoctl" / "schemas" / (name + ".schema.json");
}

} // namespace testsupport
