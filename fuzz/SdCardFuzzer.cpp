// A card from outside: both card files decoded with one scrambling stream, as the import reads them, and what
// decodes loaded through the ordinary loaders. The input up to its first 0xFF 0xFE pair is the user file, the
// rest the service file. A file that decodes is one the encoder would have written.
#include "FuzzSupport.h"
#include "settings/SdCard.h"
#include "settings/SettingsFiles.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::text(data, size);
    const std::size_t split = input.find("\xFF\xFE");
    const std::string_view userCard = input.substr(0, split);
    const std::string_view serviceCard =
        split == std::string_view::npos ? std::string_view{} : input.substr(split + 2);

    settings::ScrambleStream stream;
    const auto user = settings::decodeCardFile(userCard, stream);
    if (!user)
        return 0;
    fuzz::check(user->size() + 2 == userCard.size());
    settings::ScrambleStream replay;
    fuzz::check(settings::encodeCardFile(*user, replay) == userCard);
    const auto service = settings::decodeCardFile(serviceCard, stream);
    if (!service)
        return 0;
    fuzz::check(settings::encodeCardFile(*service, replay) == serviceCard);

    // The import's own reader on the same two files, then the loaders on what it decoded.
    const auto& dir = fuzz::scratchDir();
    const auto cardDir = dir / "card";
    std::filesystem::create_directories(cardDir);
    fuzz::writeScratch(cardDir / settings::userFileName, userCard);
    fuzz::writeScratch(cardDir / settings::serviceFileName, serviceCard);
    settings::CardContents contents;
    fuzz::check(settings::readCard(settings::SdCard::named(cardDir), contents) ==
                settings::CardOutcome::Applied);
    fuzz::check(contents.user == *user && contents.service == *service);
    fuzz::writeScratch(dir / settings::userFileName, contents.user);
    fuzz::writeScratch(dir / settings::serviceFileName, contents.service);
    settings::Settings loaded;
    settings::loadSettings(loaded, dir);
    return 0;
}
