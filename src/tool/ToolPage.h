#pragma once

#include "tool/ToolState.h"
#include "ui/widgets/Control.h"
#include "ui/widgets/Widget.h"

#include <memory>
#include <string_view>
#include <vector>

namespace tool {

class ToolSheet;

// One page of the service tool's sheet. A page takes the settings it shows when it becomes active and puts
// its values back into the tool's settings when it is left; nothing else writes them.
class ToolPage : public ui::Widget {
public:
    ToolPage(ToolSheet& sheet, ToolState& state);
    ~ToolPage() override;

    virtual void activate() {}
    virtual void leave() {}
    // A new board frame arrived (diagnostics).
    virtual void boardChanged() {}

protected:
    // Puts a widget on this page, which owns it; a control's action is the page's to give.
    template <class W>
    W* add(std::unique_ptr<W> w) {
        W* raw = w.get();
        addChild(raw);
        m_owned.push_back(std::move(w));
        return raw;
    }
    void addLabel(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                  std::string_view text);

    ToolSheet& m_sheet;
    ToolState& m_state;
    std::vector<std::unique_ptr<ui::Widget>> m_owned;
};

} // namespace tool
