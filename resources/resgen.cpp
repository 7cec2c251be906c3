// Build-time generator of the panel's artwork, sounds and animations.
//   tevo_resgen --pack FILE           the resource pack linked into the program
//   tevo_resgen --animations DIR      fire.mbm, worm.mbm, fan.mbm and pumpon.mbm
//   tevo_resgen --review DIR          PNG and WAVE files of everything, for people to look at
#include "platform/AtomicFile.h"
#include "resources/ResourceBuilder.h"
#include "ui/graphics/Font.h"

#include <iostream>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    ui::FontLibrary fonts;
    if (!fonts.ok()) {
        std::cerr
            << "tevo_resgen: the Liberation Sans fonts are missing (Debian package fonts-liberation2)\n";
        return 1;
    }
    if (argc < 3 || (argc - 1) % 2 != 0) {
        std::cerr << "usage: tevo_resgen [--pack FILE] [--animations DIR] [--review DIR]\n";
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        const std::string value = argv[i + 1];
        bool ok = false;
        if (option == "--pack") {
            const auto pack = resources::buildPack(fonts);
            ok = platform::writeFileAtomically(
                value, std::string_view(reinterpret_cast<const char*>(pack.data()), pack.size()));
        } else if (option == "--animations") {
            ok = resources::writeAnimations(value);
        } else if (option == "--review") {
            ok = resources::writeReview(value, fonts);
            if (ok)
                std::cout << "tevo_resgen: artwork written to " << value << "\n";
        } else {
            std::cerr << "tevo_resgen: unknown option '" << option << "'\n";
            return 2;
        }
        if (!ok) {
            std::cerr << "tevo_resgen: cannot write '" << value << "'\n";
            return 1;
        }
    }
    return 0;
}
