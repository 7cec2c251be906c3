#pragma once

#include "screens/PlantView.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/Screen.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace screens {

// The low-stock notice at the head of the information page.
inline constexpr std::string_view kLowFuelText = "МАЛО ТОПЛИВА В БУНКЕРЕ!";

// The alarm screen's list of faults: the emergency thermostat's overheating replaces the plain one.
std::string faultListText(std::uint32_t faults);
std::string warningListText(std::uint32_t warnings);
// "2.2.0" from the board variant once the link is up, "---" before.
std::string boardVersionText(std::int32_t linkOk, std::uint16_t boardVariant);
// The information text; maker: the maker's block, empty to leave it out.
std::string informationText(std::int32_t linkOk, std::uint16_t boardVariant, std::int32_t serial,
                            const std::string& maker);
// The maker's block (company, address, telephone, web), up to four lines of a text file; empty when absent.
std::string readMakerBlock(const std::filesystem::path& file);

// Page 3 (ИНФО): the faults, else the warnings, else the information text.
class InfoPage final : public ui::Screen {
public:
    // view: not owned; the main screen's copy. maker: the maker's block, or empty.
    InfoPage(ui::AppWindow* app, const PlantView& view, std::string maker);

    void onShow() override;
    void onRefresh() override;

    const ui::Label& information() const { return *m_info; }
    const ui::Label& faultHeader() const { return *m_faultHeader; }
    const ui::Label& faultList() const { return *m_faultList; }
    const ui::Label& warningHeader() const { return *m_warningHeader; }
    const ui::Label& warningList() const { return *m_warningList; }

private:
    void update(ui::Redraw redraw);
    void show(ui::Label& header, ui::Label& list, const std::string& text, ui::Redraw redraw);

    const PlantView& m_view;
    std::string m_maker;
    std::uint32_t m_faultsShown = 0;
    std::uint32_t m_warningsShown = 0;
    ui::Label* m_info = nullptr;
    ui::Label* m_faultHeader = nullptr;
    ui::Label* m_faultList = nullptr;
    ui::Label* m_warningHeader = nullptr;
    ui::Label* m_warningList = nullptr;
};

} // namespace screens
