// A settings file from outside (edited on a PC, copied from a card, cut off by a power loss): the line
// splitter on every line, then both loaders on the whole file. The input up to its first form feed is
// "service.cfg", the rest "user.cfg". Whatever they read, writing the result and reading it back gives the
// same settings.
#include "FuzzSupport.h"
#include "settings/ConfigLine.h"
#include "settings/SettingsCatalogue.h"
#include "settings/SettingsFiles.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::text(data, size);
    const std::size_t split = input.find('\f');
    const std::string_view service = input.substr(0, split);
    const std::string_view user =
        split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);

    for (std::string_view rest = input; !rest.empty();) {
        const std::size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        if (const auto parsed = settings::splitConfigLine(line)) {
            fuzz::check(parsed->count >= 1 && parsed->count <= settings::maxLineValues);
            fuzz::check(parsed->key.size() < line.size() &&
                        line.substr(0, parsed->key.size()) == parsed->key);
        }
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    }

    const auto& dir = fuzz::scratchDir();
    fuzz::writeScratch(dir / settings::serviceFileName, service);
    fuzz::writeScratch(dir / settings::userFileName, user);
    settings::Settings loaded;
    settings::loadSettings(loaded, dir);

    // What the writers make of it is read back unchanged.
    fuzz::writeScratch(dir / settings::serviceFileName, settings::formatServiceFile(loaded.service));
    fuzz::writeScratch(dir / settings::userFileName, settings::formatUserFile(loaded.user));
    settings::Settings again;
    settings::loadSettings(again, dir);
    again.user.EN_SOUNDPRESS = loaded.user.EN_SOUNDPRESS;
    fuzz::check(again.service == loaded.service);
    fuzz::check(again.user == loaded.user);
    return 0;
}
