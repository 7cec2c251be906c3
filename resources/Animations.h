#pragma once

#include "ui/graphics/Mbm.h"

#include <cstdint>
#include <string>
#include <vector>

namespace resources {

struct AnimationSpec {
    std::string fileName;
    std::uint16_t periodMs;
    std::vector<ui::MbmFrame> frames;
};

// The four animations beside the program: the flame, the auger, the fan and the running pump. Their sizes
// fit the places the boiler illustration leaves for them.
std::vector<AnimationSpec> animationCatalogue();

} // namespace resources
