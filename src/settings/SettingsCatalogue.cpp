/*
 * Two tables drive everything done with the settings keys: each entry ties a key text to a record
 * field, its accepted range and its default. Applying a value, formatting a file, resetting and
 * looking up a field all walk or search these tables, so a key is described in one place. User
 * bounds may refer to service fields and are worked out at the moment of each call, so the service
 * settings must be final before user values are applied, defaulted or repaired. Single-value
 * checks happen on apply, while rules that link several fields are left to the repair functions,
 * to be run afterwards. The functions here take no lock themselves.
 */
#include "settings/SettingsCatalogue.h"

#include "settings/PowerModels.h"
#include "settings/SettingsRules.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <utility>

namespace settings {
namespace {

// The limits of the stored 32-bit type, held in 64 bits. An entry bounded by both accepts whatever
// the field can hold.
constexpr std::int64_t anyLow = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t anyHigh = std::numeric_limits<std::int32_t>::max();

// A bound or default: a constant, or factor × a service field + offset.
struct Bound {
    // Null marks a constant; at() then returns offset alone and factor plays no part.
    std::int32_t ServiceSettings::*field = nullptr;
    std::int32_t factor = 0;
    std::int64_t offset = 0;

    // The factor is widened before multiplying, so negating or shifting an extreme field value
    // cannot overflow. With FAN100 = 90, factor 1 and offset -10 this gives 80; with
    // MAX_TSENS_CORR = 5 and factor -1 it gives -5.
    std::int64_t at(const ServiceSettings& s) const {
        return field ? std::int64_t{factor} * (s.*field) + offset : offset;
    }
};

// A bound that ignores the service settings passed to at().
constexpr Bound fixed(std::int64_t v) {
    return {nullptr, 0, v};
}
// With the default arguments the bound is the field's own value. The field is read on each
// evaluation, so a changed service value moves the bound without rebuilding the table.
constexpr Bound service(std::int32_t ServiceSettings::*field, std::int32_t factor = 1,
                        std::int64_t offset = 0) {
    return {field, factor, offset};
}

// PowerModel replaces the range test by a lookup in the list of boiler sizes, because the valid
// powers are separate values and not an interval.
enum class Check { Range, PowerModel };
// Tells setUserDefaults which entries to pass over: NetworkAccess ones when the caller asks to
// keep them, ProgramStartOnly ones in every case. The other functions ignore it, so
// setUserKeyDefault resets such a key all the same.
enum class Defaults { Always, NetworkAccess, ProgramStartOnly };

// One row of a table. Exactly one of scalar and array must be set: the code tests scalar and, when
// it is null, uses array without a further check. The key is a view, so it must refer to text that
// outlives the table, as a string literal does.
template <class Record>
struct Entry {
    std::string_view key;
    std::int32_t Record::*scalar = nullptr;
    PerFuel Record::*array = nullptr;
    Bound lo;
    Bound hi;
    // A constant ceiling on top of hi, needed where hi follows a service field and could pass a
    // fixed maximum.
    std::int64_t hiCap = anyHigh;
    // One default per fuel. For a scalar entry only element 0 is read.
    std::array<Bound, fuelCount> def{};
    Check check = Check::Range;
    Defaults defaults = Defaults::Always;
};

// Builds a row for a single value. Check stays at Range, so an entry that needs another test has
// to set it on the result.
template <class Record>
constexpr Entry<Record> scalar(std::string_view key, std::int32_t Record::*field, Bound lo, Bound hi,
                               Bound def, Defaults defaults = Defaults::Always) {
    Entry<Record> e;
    e.key = key;
    e.scalar = field;
    e.lo = lo;
    e.hi = hi;
    e.def = {def, def, def};
    e.defaults = defaults;
    return e;
}

// Builds a row for a three-element field. One range serves all fuels, while each fuel has its own
// default.
template <class Record>
constexpr Entry<Record> perFuel(std::string_view key, PerFuel Record::*field, Bound lo, Bound hi,
                                std::array<Bound, fuelCount> def, std::int64_t hiCap = anyHigh) {
    Entry<Record> e;
    e.key = key;
    e.array = field;
    e.lo = lo;
    e.hi = hi;
    e.hiCap = hiCap;
    e.def = def;
    return e;
}

// For per-fuel keys whose default is the same for each fuel.
constexpr std::array<Bound, fuelCount> all(Bound b) {
    return {b, b, b};
}

// The key text is the field's name, so it is written once.
#define SVC(name) #name, &ServiceSettings::name
// Expands to two arguments, the key text and the member pointer, which fill the first two
// parameters of scalar, perFuel or gain. USR(FUEL) becomes "FUEL", &UserSettings::FUEL. Renaming a
// field therefore renames its key, and lines stored under the old name are no longer recognised.
#define USR(name) #name, &UserSettings::name

// Both mixing valves take the same ranges and defaults: V is VLV1 or VLV2.
#define VALVE_BLOCK(V)                                                                                       \
    scalar<UserSettings>(USR(V##_USEWATER), fixed(0), fixed(1), fixed(1)),                                   \
        scalar<UserSettings>(USR(V##_USEAIR), fixed(0), fixed(1), fixed(0)),                                 \
        scalar<UserSettings>(USR(V##_USEWH), fixed(0), fixed(1), fixed(0)),                                  \
        scalar<UserSettings>(USR(V##_WATER), any0, any1, fixed(35)),                                         \
        scalar<UserSettings>(USR(V##_AIR), fixed(5), fixed(35), fixed(25)),                                  \
        scalar<UserSettings>(USR(V##_AIRL_CH), fixed(-50), fixed(25), fixed(20)),                            \
        scalar<UserSettings>(USR(V##_WATL_CH), fixed(20), fixed(90), fixed(20)),                             \
        scalar<UserSettings>(USR(V##_AIRH_CH), fixed(-50), fixed(25), fixed(-30)),                           \
        scalar<UserSettings>(USR(V##_WATH_CH), fixed(20), fixed(90), fixed(80)),                             \
        scalar<UserSettings>(USR(V##_AIRL_FL), fixed(-50), fixed(25), fixed(20)),                            \
        scalar<UserSettings>(USR(V##_WATL_FL), fixed(20), fixed(60), fixed(20)),                             \
        scalar<UserSettings>(USR(V##_AIRH_FL), fixed(-50), fixed(25), fixed(-30)),                           \
        scalar<UserSettings>(USR(V##_WATH_FL), fixed(20), fixed(60), fixed(40)),                             \
        scalar<UserSettings>(USR(V##_MODE), fixed(0), fixed(2), fixed(0)),                                   \
        scalar<UserSettings>(USR(V##_INT), fixed(10), fixed(600), fixed(60)),                                \
        scalar<UserSettings>(USR(V##_STEP), fixed(3), fixed(60), fixed(7)),                                  \
        scalar<UserSettings>(USR(V##_TOPEN), fixed(30), fixed(600), fixed(180))

using S = Entry<ServiceSettings>;
using U = Entry<UserSettings>;

// Every regulator gain: limited only from above, 30 until set.
constexpr S gain(std::string_view key, std::int32_t ServiceSettings::*field) {
    // The key and the field arrive together from SVC. Negative gains pass, 200 is the largest
    // accepted.
    return scalar<ServiceSettings>(key, field, fixed(anyLow), fixed(200), fixed(30));
}

// "service.cfg" in its write order. POWER's row of the model table gives the auger defaults.
const std::array<S, serviceKeyCount> serviceCatalogue = [] {
    // The first row is the 15 kW model. Its values equal the member initialisers of
    // ServiceSettings, so the two must be changed together to keep a fresh record and a reset one
    // alike.
    constexpr auto row0 = powerModels[0];
    // The wide bounds are only placeholders for this key, since the PowerModel check set below
    // decides instead of the range.
    S power = scalar<ServiceSettings>(SVC(POWER), fixed(anyLow), fixed(anyHigh), fixed(row0.POWER));
    power.check = Check::PowerModel;
    // The row count must equal serviceKeyCount. Too many rows do not compile, but too few would
    // leave rows at the end with an empty key and no field, which the loops over the table would
    // then dereference.
    return std::array<S, serviceKeyCount>{
        power,
        scalar<ServiceSettings>(SVC(SERIAL), fixed(anyLow), fixed(anyHigh), fixed(2)),
        scalar<ServiceSettings>(SVC(GAS_BURNUP), fixed(0), fixed(150), fixed(45)),
        scalar<ServiceSettings>(SVC(FAN_BURNUP), fixed(0), fixed(100), fixed(50)),
        scalar<ServiceSettings>(SVC(WORM_BURNUP), fixed(0), fixed(60), fixed(30)),
        scalar<ServiceSettings>(SVC(BURNUP_TRY), fixed(0), fixed(5), fixed(3)),
        scalar<ServiceSettings>(SVC(BURNUP_TOUT), fixed(1), fixed(30), fixed(3)),
        scalar<ServiceSettings>(SVC(GAS_KEEP), fixed(0), fixed(500), fixed(100)),
        scalar<ServiceSettings>(SVC(PRECHIMN_WORM), fixed(0), fixed(60), fixed(10)),
        perFuel<ServiceSettings>(
            SVC(WORM_PERIOD), fixed(5), fixed(3600),
            {fixed(row0.WORM_PERIOD[0]), fixed(row0.WORM_PERIOD[1]), fixed(row0.WORM_PERIOD[2])}),
        perFuel<ServiceSettings>(SVC(WORM100), fixed(1), fixed(9999),
                                 {fixed(row0.WORM100[0]), fixed(row0.WORM100[1]), fixed(row0.WORM100[2])}),
        scalar<ServiceSettings>(SVC(WORM_CORR_MAX), fixed(anyLow), fixed(50), fixed(30)),
        scalar<ServiceSettings>(SVC(FAN_MIN), fixed(0), fixed(100), fixed(row0.FAN_MIN)),
        scalar<ServiceSettings>(SVC(FAN100), fixed(0), fixed(100), fixed(90)),
        scalar<ServiceSettings>(SVC(AIR_HYST), fixed(1), fixed(10), fixed(2)),
        scalar<ServiceSettings>(SVC(DHW_HYST), fixed(1), fixed(30), fixed(5)),
        scalar<ServiceSettings>(SVC(BLOWUP_TIME), fixed(0), fixed(30), fixed(3)),
        scalar<ServiceSettings>(SVC(GAS_MAX), fixed(0), fixed(500), fixed(260)),
        scalar<ServiceSettings>(SVC(GAS_CLEAN), fixed(0), fixed(500), fixed(240)),
        scalar<ServiceSettings>(SVC(PUMPS_TOUT), fixed(0), fixed(30), fixed(5)),
        scalar<ServiceSettings>(SVC(DHWFALL_TOUT), fixed(0), fixed(300), fixed(30)),
        scalar<ServiceSettings>(SVC(MAX_TSENS_CORR), fixed(1), fixed(10), fixed(5)),
        scalar<ServiceSettings>(SVC(WORM_OVC_CUR), fixed(5), fixed(100), fixed(30)),
        scalar<ServiceSettings>(SVC(WORM_OVC_TOUT), fixed(5), fixed(25), fixed(10)),
        scalar<ServiceSettings>(SVC(WORM_SPEED), fixed(0), fixed(2), fixed(0)),
        scalar<ServiceSettings>(SVC(SA_GAS_BURNUP), fixed(0), fixed(150), fixed(100)),
        scalar<ServiceSettings>(SVC(SA_FANBUP_MIN), fixed(0), fixed(100), fixed(40)),
        scalar<ServiceSettings>(SVC(SA_BUP_TIME), fixed(1), fixed(90), fixed(60)),
        scalar<ServiceSettings>(SVC(SA_BLOW_TIME), fixed(1), fixed(60), fixed(20)),
        scalar<ServiceSettings>(SVC(SA_FADE_TIME), fixed(1), fixed(60), fixed(30)),
        scalar<ServiceSettings>(SVC(SA_GAS_LIM), fixed(0), fixed(350), fixed(240)),
        scalar<ServiceSettings>(SVC(SA_FAN_MIN), fixed(1), fixed(20), fixed(1)),
        gain(SVC(SA_WPID_KP)),
        gain(SVC(SA_WPID_KI)),
        gain(SVC(SA_WPID_KD)),
        gain(SVC(WPID_KP)),
        gain(SVC(WPID_KI)),
        gain(SVC(WPID_KD)),
        gain(SVC(GPID_KP)),
        gain(SVC(GPID_KI)),
        gain(SVC(GPID_KD)),
        gain(SVC(APID_KP)),
        gain(SVC(APID_KI)),
        gain(SVC(APID_KD)),
        scalar<ServiceSettings>(SVC(POWER_MIN), fixed(10), fixed(30), fixed(15)),
    };
}();

// Not persisted; they always hold these.
constexpr std::int32_t dhwTargetOffsetDefault = 5;
// These two fields have no row in the table, so they are neither read from nor written to the
// file; setServiceDefaults assigns them separately.
constexpr std::int32_t dhwTargetGainDefault = 10;

// "user.cfg" in its write order, network-access keys last.
const std::array<U, userKeyCount> userCatalogue = [] {
    // VALVE_BLOCK refers to any0 and any1 by name, so both must exist under these names here. The
    // valve water setpoint gets this open range because its real limits depend on the valve mode
    // and are enforced by repairUserSettings.
    const Bound any0 = fixed(anyLow);
    const Bound any1 = fixed(anyHigh);
    // A symmetric band for the sensor corrections: MAX_TSENS_CORR = 5 accepts -5 to 5.
    const Bound corrLow = service(&ServiceSettings::MAX_TSENS_CORR, -1);
    const Bound corrHigh = service(&ServiceSettings::MAX_TSENS_CORR);
    // Row order is the line order of the written file, and the count must match userKeyCount.
    // Bounds refer to service fields and never to other user fields, so the order in which user
    // keys are applied does not change what is accepted.
    return std::array<U, userKeyCount>{
        scalar<UserSettings>(USR(POW_UST), fixed(50), fixed(100), fixed(100)),
        scalar<UserSettings>(USR(POW_UST_MIN), service(&ServiceSettings::POWER_MIN), fixed(30),
                             service(&ServiceSettings::POWER_MIN)),
        scalar<UserSettings>(USR(TWAT_UST), fixed(60), fixed(90), fixed(75)),
        scalar<UserSettings>(USR(TAIR_UST), fixed(5), fixed(35), fixed(30)),
        scalar<UserSettings>(USR(TPUMPS_ON), fixed(30), fixed(55), fixed(40)),
        scalar<UserSettings>(USR(TPUMPS_ON_HSEP), fixed(30), fixed(70), fixed(40)),
        scalar<UserSettings>(USR(TDHW_UST), fixed(30), fixed(80), fixed(70)),
        scalar<UserSettings>(USR(PUMPS_IDLE_MODE), fixed(0), fixed(2), fixed(0)),
        scalar<UserSettings>(USR(USE_RECIRC), fixed(0), fixed(1), fixed(1)),
        scalar<UserSettings>(USR(TRECIRC_ON), fixed(40), fixed(90), fixed(60)),
        scalar<UserSettings>(USR(TRECIRC_OFF), fixed(40), fixed(90), fixed(70)),
        scalar<UserSettings>(USR(TRC_HSEP_OFF), fixed(30), fixed(70), fixed(55)),
        scalar<UserSettings>(USR(TRC_HSEP_ON), fixed(30), fixed(70), fixed(60)),
        scalar<UserSettings>(USR(USE_WHETHER), fixed(0), fixed(1), fixed(0)),
        scalar<UserSettings>(USR(WHETH_WAT_LOW), fixed(20), fixed(90), fixed(20)),
        scalar<UserSettings>(USR(WHETH_AIR_LOW), fixed(-50), fixed(25), fixed(20)),
        scalar<UserSettings>(USR(WHETH_WAT), fixed(60), fixed(90), fixed(80)),
        scalar<UserSettings>(USR(WHETH_AIR), fixed(-50), fixed(25), fixed(-30)),
        scalar<UserSettings>(USR(HEAT_MODE), fixed(0), fixed(3), fixed(0)),
        scalar<UserSettings>(USR(FUEL), fixed(0), fixed(2), fixed(0)),

        VALVE_BLOCK(VLV1),

        VALVE_BLOCK(VLV2),

        scalar<UserSettings>(USR(USE_LTWATW), fixed(0), fixed(1), fixed(1)),
        scalar<UserSettings>(USR(LOW_TWATW), fixed(0), fixed(90), fixed(10)),
        scalar<UserSettings>(USR(USE_HYDROSEP), fixed(0), fixed(1), fixed(0)),
        scalar<UserSettings>(USR(USE_ASH), fixed(0), fixed(1), fixed(0)),
        scalar<UserSettings>(USR(ASH_TIME_ON), fixed(3), fixed(60), fixed(10)),
        scalar<UserSettings>(USR(ASH_TIME_OFF), fixed(1), fixed(60), fixed(15)),
        scalar<UserSettings>(USR(EXFAN_MODE), fixed(0), fixed(2), fixed(0)),
        scalar<UserSettings>(USR(EXFAN_UST), fixed(10), fixed(100), fixed(50)),
        scalar<UserSettings>(USR(TAIR_CORR), corrLow, corrHigh, fixed(0)),
        scalar<UserSettings>(USR(TOAIR_CORR), corrLow, corrHigh, fixed(0)),
        scalar<UserSettings>(USR(TVAIR_CORR), corrLow, corrHigh, fixed(0)),
        // Raised to SA_FANBUP_MIN by the repair.
        scalar<UserSettings>(USR(SA_FAN_BUP), fixed(0), fixed(100), fixed(50)),
        perFuel<UserSettings>(USR(WORM_CORR), service(&ServiceSettings::WORM_CORR_MAX, -1),
                              service(&ServiceSettings::WORM_CORR_MAX), all(fixed(0))),
        perFuel<UserSettings>(USR(KEEP_WORM_CORR), fixed(-20), fixed(20), all(fixed(0))),
        perFuel<UserSettings>(USR(FAN_MAX), service(&ServiceSettings::FAN100, 1, -10),
                              service(&ServiceSettings::FAN100, 1, 10),
                              all(service(&ServiceSettings::FAN100)), 100),
        perFuel<UserSettings>(USR(FAN_MIN), service(&ServiceSettings::FAN_MIN),
                              service(&ServiceSettings::FAN_MIN, 1, 5),
                              all(service(&ServiceSettings::FAN_MIN))),
        scalar<UserSettings>(USR(CHIMN_TON), fixed(5), fixed(20), fixed(15)),
        scalar<UserSettings>(USR(CHIMN_TOFF), fixed(60), fixed(180), fixed(120)),
        scalar<UserSettings>(USR(BURN_MODE), fixed(0), fixed(2), fixed(0)),
        scalar<UserSettings>(USR(EN_SOUNDPRESS), fixed(0), fixed(1), fixed(0), Defaults::ProgramStartOnly),
        scalar<UserSettings>(USR(BL_LEVEL), fixed(10), fixed(100), fixed(50)),
        scalar<UserSettings>(USR(EN_BL_OFF), fixed(0), fixed(1), fixed(1)),
        scalar<UserSettings>(USR(LAN_EN_LOC), fixed(0), fixed(1), fixed(0), Defaults::NetworkAccess),
        scalar<UserSettings>(USR(LAN_EN_REM), fixed(0), fixed(1), fixed(0), Defaults::NetworkAccess),
        // Six decimal digits; only the upper bound is checked.
        scalar<UserSettings>(USR(LAN_PWD), any0, fixed(999999), fixed(0), Defaults::NetworkAccess),
    };
}();

#undef SVC
#undef USR
#undef VALVE_BLOCK

// Works out both ends from the current service values. For FAN_MAX with FAN100 = 95 the ends are
// 85 and 105, and hiCap cuts the upper one to 100. A negative WORM_CORR_MAX, which its own row
// allows, turns the WORM_CORR range round: -5 gives 5 to -5, and nothing is accepted.
template <class Record>
ValueRange rangeOf(const Entry<Record>& e, const ServiceSettings& s) {
    return {e.lo.at(s), std::min(e.hi.at(s), e.hiCap)};
}

// The single test for a value about to be stored. A power is refused when findPowerModel returns
// null, whatever the row's bounds say.
template <class Record>
bool accepts(const Entry<Record>& e, const ServiceSettings& s, std::int32_t v) {
    if (e.check == Check::PowerModel)
        return findPowerModel(v) != nullptr;
    return rangeOf(e, s).contains(v);
}

// Exact, case-sensitive linear search; surrounding spaces make a key unknown. The pointer refers
// into the static table and stays valid after the call.
template <class Record, std::size_t N>
const Entry<Record>* findEntry(const std::array<Entry<Record>, N>& catalogue, std::string_view key) {
    for (const auto& e : catalogue)
        if (e.key == key)
            return &e;
    return nullptr;
}

// Stores accepted values and silently drops the others, so the caller cannot tell a refused value
// from a stored one. With no values the record is left alone.
template <class Record>
void applyEntry(const Entry<Record>& e, Record& record, const ServiceSettings& s,
                std::span<const std::int32_t> values) {
    if (values.empty())
        return;
    if (e.scalar) {
        if (accepts(e, s, values[0]))
            record.*(e.scalar) = values[0];
        // A scalar key uses its first value; further ones are ignored.
        return;
    }
    // Fewer than three values change only the leading fuels, and values past the third are
    // dropped. For WORM_PERIOD, "60,2,90" sets fuels 0 and 2 and leaves fuel 1, because 2 is below
    // the minimum of 5.
    const std::size_t n = std::min<std::size_t>(values.size(), fuelCount);
    for (std::size_t i = 0; i < n; ++i)
        if (accepts(e, s, values[i]))
            (record.*(e.array))[i] = values[i];
}

// Writes the default without testing it against the row's range, so each default in the tables has
// to lie within its own bounds.
template <class Record>
void setDefault(const Entry<Record>& e, Record& record, const ServiceSettings& s) {
    // Dependent defaults come from service values that lie in their own ranges, so they fit 32 bits.
    if (e.scalar) {
        record.*(e.scalar) = static_cast<std::int32_t>(e.def[0].at(s));
        return;
    }
    for (std::size_t i = 0; i < fuelCount; ++i)
        (record.*(e.array))[i] = static_cast<std::int32_t>(e.def[i].at(s));
}

// Writes one line per row in table order, in the same "KEY=value" form the apply functions take
// once split, for example "WORM100=52,44,47".
template <class Record, std::size_t N>
std::string formatFile(const std::array<Entry<Record>, N>& catalogue, const Record& record) {
    std::string text;
    text.reserve(N * 24);
    // Holds only the part after the key. The longest case is three 11-character numbers with "=",
    // two commas, the line end and the terminator, 38 bytes in all.
    char buf[64];
    for (const auto& e : catalogue) {
        text += e.key;
        if (e.scalar) {
            std::snprintf(buf, sizeof buf, "=%d\n", static_cast<int>(record.*(e.scalar)));
        } else {
            const PerFuel& a = record.*(e.array);
            std::snprintf(buf, sizeof buf, "=%d,%d,%d\n", static_cast<int>(a[0]), static_cast<int>(a[1]),
                          static_cast<int>(a[2]));
        }
        text += buf;
    }
    return text;
}

// The valve-block fields the repair looks at, for each of the two valves.
struct ValveFields {
    // Member pointers let one loop treat both valves alike. USEAIR is absent because the repair
    // does not read it.
    std::int32_t UserSettings::*MODE;
    std::int32_t UserSettings::*USEWATER;
    std::int32_t UserSettings::*USEWH;
    std::int32_t UserSettings::*WATER;
};

constexpr std::array<ValveFields, 2> valveFields{{
    {&UserSettings::VLV1_MODE, &UserSettings::VLV1_USEWATER, &UserSettings::VLV1_USEWH,
     &UserSettings::VLV1_WATER},
    {&UserSettings::VLV2_MODE, &UserSettings::VLV2_USEWATER, &UserSettings::VLV2_USEWH,
     &UserSettings::VLV2_WATER},
}};

} // namespace

// The service record is both the target and the source of bounds. That is harmless to the result
// because every service bound is a constant. Setting POWER stores that one field; the model's
// auger and fan values are not copied here.
bool applyServiceKey(ServiceSettings& service, std::string_view key, std::span<const std::int32_t> values) {
    const auto* e = findEntry(serviceCatalogue, key);
    if (!e)
        return false;
    applyEntry(*e, service, service, values);
    return true;
}

// Returns true for a known key even when its values were refused. A user value is tested against
// service as it stands, so service keys must be applied first.
bool applyUserKey(UserSettings& user, const ServiceSettings& service, std::string_view key,
                  std::span<const std::int32_t> values) {
    const auto* e = findEntry(userCatalogue, key);
    if (!e)
        return false;
    applyEntry(*e, user, service, values);
    return true;
}

// Every default in the service table is a constant, so reading and writing the same record in one
// pass does not depend on row order.
void setServiceDefaults(ServiceSettings& service) {
    for (const auto& e : serviceCatalogue)
        setDefault(e, service, service);
    service.dhwTargetOffset = dhwTargetOffsetDefault;
    service.dhwTargetGain = dhwTargetGainDefault;
}

// Expects settled service settings: POW_UST_MIN, FAN_MAX and FAN_MIN take their defaults straight
// from POWER_MIN, FAN100 and the service FAN_MIN.
void setUserDefaults(UserSettings& user, const ServiceSettings& service, NetworkAccess network) {
    for (const auto& e : userCatalogue) {
        // Skipped for Clear as well as Keep, so EN_SOUNDPRESS holds its member initialiser or
        // whatever was set later.
        if (e.defaults == Defaults::ProgramStartOnly)
            continue;
        if (e.defaults == Defaults::NetworkAccess && network == NetworkAccess::Keep)
            continue;
        setDefault(e, user, service);
    }
}

// This rule links two keys, so it cannot be a row bound: either key may be applied first. Run it
// once both are in place.
void repairServiceSettings(ServiceSettings& service) {
    for (std::size_t i = 0; i < fuelCount; ++i) {
        // The period is in seconds and the on-time in tenths, hence the factor 10; the further 10
        // is the one second of pause. A period of 15 s gives 140, so an on-time of 200 becomes
        // 140. Periods in the accepted 5 to 3600 give limits of 40 to 35990.
        const std::int64_t limit = std::int64_t{service.WORM_PERIOD[i]} * 10 - 10;
        if (service.WORM100[i] > limit)
            service.WORM100[i] = static_cast<std::int32_t>(limit);
    }
}

// Run after all user keys are applied, with service already repaired. It changes only values that
// break a rule, apart from whatever repairPairs adjusts first.
void repairUserSettings(UserSettings& user, const ServiceSettings& service) {
    repairPairs(user, service);
    for (const auto& v : valveFields) {
        // Read after repairPairs. The mode selects both the source rule and the water limits
        // below. The source test gets a fixed false in place of an air flag, so USEAIR does not
        // count as a source for floor heating here.
        const std::int32_t mode = user.*v.MODE;
        // Floor heating always has something to regulate on; radiators keep what the file says.
        if (mode == valveModeFloor && !valveHasSource(mode, user.*v.USEWATER != 0, false, user.*v.USEWH != 0))
            user.*v.USEWATER = 1;
        // The allowed water temperature depends on the mode, so a value that was accepted on load
        // may still be replaced here by the fallback for that mode.
        if (!valveWaterRange(mode).contains(user.*v.WATER))
            user.*v.WATER = valveWaterFallback(mode);
    }
    // SA_FANBUP_MIN is itself limited to 0 to 100, so raising to it stays within the key's range.
    // With the default floor of 40, a loaded 30 becomes 40 and a loaded 50 stays.
    if (user.SA_FAN_BUP < service.SA_FANBUP_MIN)
        user.SA_FAN_BUP = service.SA_FANBUP_MIN;
}

// The two keyless water-target fields do not appear in the text.
std::string formatServiceFile(const ServiceSettings& service) {
    return formatFile(serviceCatalogue, service);
}

std::string formatUserFile(const UserSettings& user) {
    return formatFile(userCatalogue, user);
}

// Gives the row's range only. The limits that the repair adds are not included: a valve water key
// reports the full 32-bit range and SA_FAN_BUP reports 0 to 100, so an edited record still needs
// repairUserSettings.
std::optional<ValueRange> acceptedUserRange(std::string_view key, const ServiceSettings& service) {
    const auto* e = findEntry(userCatalogue, key);
    if (!e)
        return std::nullopt;
    return rangeOf(*e, service);
}

// The pointer refers into user and lives as long as that record. The index is checked for per-fuel
// keys only.
const std::int32_t* userField(const UserSettings& user, std::string_view key, std::size_t index) {
    const auto* e = findEntry(userCatalogue, key);
    if (!e)
        return nullptr;
    if (e->scalar)
        return &(user.*(e->scalar));
    return index < fuelCount ? &(user.*(e->array))[index] : nullptr;
}

// as_const selects the const overload above; without it this function would call itself without
// end. Removing const from the result is valid because user is not const here. Writing through the
// pointer bypasses the range check.
std::int32_t* userField(UserSettings& user, std::string_view key, std::size_t index) {
    return const_cast<std::int32_t*>(userField(std::as_const(user), key, index));
}

// The reverse of the scalar lookup. Pass a real member pointer: per-fuel rows hold a null scalar,
// so a null field would match the first of them.
std::string_view userKey(std::int32_t UserSettings::*field) {
    for (const auto& e : userCatalogue)
        if (e.scalar == field)
            return e.key;
    return {};
}

// Ignores the row's Defaults group, so network-access keys and EN_SOUNDPRESS are reset too when
// named here. No repair runs afterwards, so rules that link this key to others are left to the
// caller.
bool setUserKeyDefault(UserSettings& user, const ServiceSettings& service, std::string_view key) {
    const auto* e = findEntry(userCatalogue, key);
    if (!e)
        return false;
    setDefault(*e, user, service);
    return true;
}

} // namespace settings
