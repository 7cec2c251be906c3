#pragma once

#include "settings/Settings.h"
#include "tool/ToolPage.h"
#include "tool/ToolWidgets.h"
#include "ui/widgets/Label.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tool {

class ToolSheet;

// The highest auger on-time the settings loader accepts (tenths of a second); the page never offers more,
// so a saved value is never replaced by the default at the panel's next start.
inline constexpr std::int32_t kWorm100Highest = 9999;

// The longest on-time a period allows (tenths): a second below the period, and never beyond what the file
// may hold.
std::int32_t worm100Limit(std::int32_t WORM_PERIOD);

// One numeric field: its caption, the setting it edits (in the page's working copy) and its range, which may
// follow other settings of the same page.
struct FieldSpec {
    const char* caption;
    std::function<std::int32_t&(settings::ServiceSettings&)> value;
    std::function<std::int32_t(const settings::ServiceSettings&)> low;
    std::function<std::int32_t(const settings::ServiceSettings&)> high;
    bool tenths = false; // shown as "%d.%d" (seconds, amperes)
    // A choice shown by its meaning (value i shows choices[i]) rather than its number; empty: a number.
    std::vector<std::string> choices = {};
};

// The fields of a plain field page (Burning2Page .. InverterPage, not PidPage).
std::vector<FieldSpec> fieldTable(int page);

// Caption, value and the "-"/"+" buttons that repeat while held.
struct FieldRow {
    ui::Label* value = nullptr;
    FlatRepeatButton* minus = nullptr;
    FlatRepeatButton* plus = nullptr;
};

// A page of numeric fields. It edits a working copy of the settings taken when it becomes active, keeps every
// value inside its range (ranges that follow another field move with it) and puts the copy back into the
// tool's settings when it is left.
class FieldPage : public ToolPage {
public:
    FieldPage(ToolSheet& sheet, ToolState& state, std::vector<FieldSpec> fields, std::int32_t top = 4);

    void activate() override;
    void leave() override;

    std::size_t fieldCount() const { return m_fields.size(); }
    const FieldRow& row(std::size_t i) const { return m_rows[i]; }
    const settings::ServiceSettings& working() const { return m_work; }

protected:
    // Brings every field into its range and shows it.
    void clampAndShow();
    void replaceFields(std::vector<FieldSpec> fields);
    static std::string format(const FieldSpec& f, std::int32_t v);
    // "-" (step -1) or "+" (step +1) of row i: the value moves within its range as the other fields allow.
    void stepField(std::size_t i, int step);

    settings::ServiceSettings m_work;
    std::vector<FieldSpec> m_fields;
    std::vector<FieldRow> m_rows;
};

// Auger and fan: the per-fuel period and on-time of the chosen fuel, and the fan and hysteresis fields.
class AugerFanPage : public FieldPage {
public:
    AugerFanPage(ToolSheet& sheet, ToolState& state);
    void activate() override;
    void leave() override;

    FlatTab* fuelButton(int fuel) const { return m_fuel[static_cast<std::size_t>(fuel)]; }

private:
    void selectFuel(int fuel);
    std::array<FlatTab*, settings::fuelCount> m_fuel{};
};

// The regulator gains: one of four sets, chosen on the page, with its three gains.
class PidGainsPage : public FieldPage {
public:
    static constexpr int kSetCount = 4;

    PidGainsPage(ToolSheet& sheet, ToolState& state);
    void activate() override;

    FlatTab* setButton(int set) const { return m_sets[static_cast<std::size_t>(set)]; }
    int selectedSet() const { return m_set; }

private:
    void selectSet(int set);
    std::array<FlatTab*, kSetCount> m_sets{};
    int m_set = 0;
};

} // namespace tool
