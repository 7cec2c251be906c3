/*
 * Builds the texts of the information page and decides which of three views it shows: faults, else
 * warnings, else general information. update() makes that choice from the plant view, on showing
 * without redrawing and on each refresh with it. The alarm views go through show(), which swaps
 * the labels. m_faultsShown and m_warningsShown hold the alarm word now on display, so an
 * unchanged alarm is not drawn again.
 */
#include "screens/InfoPage.h"

#include "control/Alarms.h"
#include "platform/ReadFile.h"
#include "ui/widgets/Picture.h"

#include <array>
#include <cstdio>
#include <sstream>

namespace screens {

namespace {

constexpr ui::Colour kListColour = 0x8C1C0C;
constexpr ui::Colour kHeaderRed = 255;
constexpr std::int32_t kLogo = 242;
// The panel's software version as the owner's documents name it.
constexpr int kVersionMajor = 3, kVersionMinor = 0, kVersionPatch = 5;

// The order of bits sets the order of the texts. Each bit number is also the index into texts, so
// it must lie within 0 to 8; nothing is put between the texts.
std::string listOf(std::uint32_t word, std::initializer_list<int> bits,
                   const std::array<std::string_view, 9>& texts) {
    std::string out;
    for (int bit : bits)
        if (word & (1u << bit))
            out += texts[std::size_t(bit)];
    return out;
}

ui::Label* pageLabel(ui::Screen& page, ui::Rect r, ui::Colour colour, unsigned format,
                     std::string_view text) {
    auto* l = page.adopt(std::make_unique<ui::Label>(&page));
    l->setup(r.left, r.top, r.width(), r.height(), 0, text);
    l->setStyle(ui::style::kReading.withColour(colour).withFormat(format));
    return l;
}

} // namespace

// Entries 6 and 1 are handled first and therefore missing from the list below. With both
// overheating flags and bit 0 set, the result is text 6 followed by text 0, without text 1.
std::string faultListText(std::uint32_t faults) {
    std::string out;
    if (faults & runtime::kFaultEmergencyThermostat)
        out += control::kFaultTexts[6];
    else if (faults & runtime::kFaultOverheat)
        out += control::kFaultTexts[1];
    return out + listOf(faults, {0, 2, 3, 4, 5, 8, 7}, control::kFaultTexts);
}

// All nine bits are listed, but in display order: 8 comes first, 2 and 1 last.
std::string warningListText(std::uint32_t warnings) {
    return listOf(warnings, {8, 0, 3, 4, 5, 6, 7, 2, 1}, control::kWarningTexts);
}

std::string boardVersionText(std::int32_t linkOk, std::uint16_t v) {
    if (linkOk != 1)
        return "---";
    char buf[16];
    // Takes the upper three groups of four bits and drops the lowest: 0x2204 gives "2.2.0". The
    // longest result, "15.15.15", fits the buffer.
    std::snprintf(buf, sizeof buf, "%u.%u.%u", unsigned(v >> 12) & 0xF, unsigned(v >> 8) & 0xF,
                  unsigned(v >> 4) & 0xF);
    return buf;
}

std::string informationText(std::int32_t linkOk, std::uint16_t boardVariant, std::int32_t serial,
                            const std::string& maker) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "Котел автоматический КОРДАВИН\nПО версии %d.%d.%d / %s\nНомер котла: %u",
                  kVersionMajor, kVersionMinor, kVersionPatch, boardVersionText(linkOk, boardVariant).c_str(),
                  unsigned(serial));
    // The maker's block is appended outside buf, so its length is not bound by the buffer.
    std::string text = buf;
    if (!maker.empty())
        text += "\n" + maker;
    return text;
}

// Empty text makes the first getline fail and gives an empty block. The line break goes before
// each line but the first, so none trails; a '\r' from Windows line ends is removed before the cut
// to 80 bytes.
std::string readMakerBlock(const std::filesystem::path& file) {
    std::istringstream in(platform::readFileText(file, 4096));
    std::string block, line;
    for (int i = 0; i < 4 && std::getline(in, line); ++i) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        block += (i ? "\n" : "") + line.substr(0, 80);
    }
    return block;
}

InfoPage::InfoPage(ui::AppWindow* app, const PlantView& view, std::string maker)
    : Screen(app), m_view(view), m_maker(std::move(maker)) {
    adopt(std::make_unique<ui::Picture>(this))->setBitmap(133, 190, kLogo);
    m_info = pageLabel(*this, {20, 55, 300, 175}, kListColour, ui::kTextWordWrap, "");
    m_faultHeader = pageLabel(*this, {0, 40, 320, 105}, kHeaderRed, ui::kTextCentre, "НЕИСПРАВНОСТЬ!\n");
    m_faultList = pageLabel(*this, {20, 65, 300, 185}, kListColour, ui::kTextWordWrap, "");
    m_warningHeader = pageLabel(*this, {0, 40, 320, 105}, kHeaderRed, ui::kTextCentre, "ВНИМАНИЕ!\n");
    m_warningList = pageLabel(*this, {20, 65, 300, 185}, kListColour, ui::kTextWordWrap, "");
    // The alarm labels share the page area with the information text, so they start hidden until
    // update() picks a view.
    for (ui::Label* l : {m_faultHeader, m_faultList, m_warningHeader, m_warningList})
        l->setVisible(false, ui::Redraw::No);
}

void InfoPage::show(ui::Label& header, ui::Label& list, const std::string& text, ui::Redraw redraw) {
    for (ui::Label* l : {m_info, m_faultHeader, m_faultList, m_warningHeader, m_warningList})
        if (l != &header && l != &list)
            l->setVisible(false, redraw);
    header.setVisible(true, redraw);
    list.setText(text);
    // Covers a list that is already up when the alarm word changes from one nonzero value to
    // another.
    if (list.visible() && redraw == ui::Redraw::Yes)
        list.drawNow();
    list.setVisible(true, redraw);
}

void InfoPage::update(ui::Redraw redraw) {
    const auto& p = m_view.plant;
    if (p.faults != 0) {
        // Forgetting the warnings lets them come back: if warning word 4 was shown and a fault
        // comes and goes, 4 differs from 0 and the list is shown again. Without this the fault
        // list would stay up.
        m_warningsShown = 0;
        if (p.faults != m_faultsShown) {
            m_faultsShown = p.faults;
            show(*m_faultHeader, *m_faultList, faultListText(p.faults), redraw);
        }
    } else if (p.warnings != 0) {
        m_faultsShown = 0;
        if (p.warnings != m_warningsShown) {
            m_warningsShown = p.warnings;
            show(*m_warningHeader, *m_warningList, warningListText(p.warnings), redraw);
        }
    } else {
        m_faultsShown = 0;
        m_warningsShown = 0;
        for (ui::Label* l : {m_faultHeader, m_faultList, m_warningHeader, m_warningList})
            l->setVisible(false, redraw);
        std::string text = informationText(p.linkOk, p.boardVariant, m_view.SERIAL, m_maker);
        // Not a warning of the boiler's (the remote status words stay as they are): a note on this page.
        if (m_view.lowFuel)
            text = std::string(kLowFuelText) + "\n" + text;
        // Has to be worked out before setText() overwrites the old text.
        const bool changed = text != m_info->text() || !m_info->visible();
        m_info->setText(text);
        if (changed && m_info->visible() && redraw == ui::Redraw::Yes)
            m_info->drawNow();
        m_info->setVisible(true, redraw);
    }
}

void InfoPage::onShow() {
    // Labels are set before the base class shows the page, so no redraw is asked for here.
    update(ui::Redraw::No);
    Screen::onShow();
}

void InfoPage::onRefresh() {
    update(ui::Redraw::Yes);
}

} // namespace screens
