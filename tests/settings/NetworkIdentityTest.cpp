/*
 * Checks how a serial number becomes the network driver's address, and how the link mode and DHCP
 * values are corrected in a key-value store. The address cases compare strings directly; the
 * others run on an in-memory store that logs writes and flushes, so a test can tell a value left
 * alone from one written again unchanged. The two paths differ: the address is written on every
 * call while its key exists, the link values only when they are present, readable and wrong.
 */
#include "settings/NetworkIdentity.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace settings;

// Only the low 16 bits count, low byte first, in lowercase hex: 0x12345678 keeps 0x5678 and ends
// in 7856, 65536 * 7 keeps 0 and ends in 0000.
TEST(MacAddress, LowByteFirstThenSecondByte) {
    const struct {
        std::int32_t serial;
        const char* address;
    } cases[] = {
        {2, "00800F030200"},      {0x1234, "00800F033412"}, {65536 * 7, "00800F030000"},
        {0, "00800F030000"},      {-1, "00800F03ffff"},     {0x12345678, "00800F037856"},
        {0x00AB, "00800F03ab00"}, {0xCD00, "00800F0300cd"}, {INT32_MIN, "00800F030000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(macAddressFor(c.serial), c.address) << c.serial;
}

// Records what was written and flushed.
class RecordingStore : public platform::MemoryKeyValueStore {
public:
    bool writeString(const std::string& key, const std::string& name, const std::string& value) override {
        // The name is logged before the base store answers, so a refused write is logged too.
        writes.push_back(name);
        return MemoryKeyValueStore::writeString(key, name, value);
    }
    bool writeNumber(const std::string& key, const std::string& name, std::uint32_t value) override {
        writes.push_back(name);
        return MemoryKeyValueStore::writeNumber(key, name, value);
    }
    bool flush(const std::string& key) override {
        flushes.push_back(key);
        return MemoryKeyValueStore::flush(key);
    }
    std::vector<std::string> writes;
    std::vector<std::string> flushes;
};

TEST(MacAddress, WrittenEvenWhenUnchangedAndOnlyWhenTheDriverKeyExists) {
    RecordingStore store;
    applyMacAddress(store, 0x1234);
    EXPECT_TRUE(store.writes.empty());
    EXPECT_FALSE(store.hasKey(ethernetKey));

    store.createKey(ethernetKey);
    applyMacAddress(store, 0x1234);
    applyMacAddress(store, 0x1234);
    EXPECT_EQ(store.readString(ethernetKey, networkAddressName), "00800F033412");
    EXPECT_EQ(store.writes.size(), 2u);
    EXPECT_EQ(store.flushes.size(), 2u);

    store.failWrites = true;
    applyMacAddress(store, 2);
    EXPECT_EQ(store.flushes.size(), 2u); // no flush after a failed write
}

TEST(LinkSettings, SetsWhatDiffersAndLeavesWhatCannotBeRead) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> linkMode; // empty: the value is absent
        std::optional<std::uint32_t> dhcp;
        bool haveKeys;
        bool readsFail;
        bool changed;
        std::optional<std::uint32_t> linkModeAfter;
        std::optional<std::uint32_t> dhcpAfter;
    };
    const Case cases[] = {
        {"AlreadyRight", 127, 1, true, false, false, 127, 1},
        {"LinkModeWrong", 15, 1, true, false, true, 127, 1},
        {"DhcpOff", 127, 0, true, false, true, 127, 1},
        {"BothWrong", 0, 0, true, false, true, 127, 1},
        {"ValuesAbsent", std::nullopt, std::nullopt, true, false, false, std::nullopt, std::nullopt},
        {"OneAbsent", std::nullopt, 0, true, false, true, std::nullopt, 1},
        {"ReadsFail", 15, 0, true, true, false, 15, 0},
        {"KeysMissing", std::nullopt, std::nullopt, false, false, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingStore store;
        if (c.haveKeys) {
            store.createKey(ethernetKey);
            store.createKey(tcpIpKey);
        }
        // The qualified call bypasses the logging override, so preparing a value does not count as
        // a write of applyLinkSettings.
        if (c.linkMode)
            store.MemoryKeyValueStore::writeNumber(ethernetKey, linkModeName, *c.linkMode);
        if (c.dhcp)
            store.MemoryKeyValueStore::writeNumber(tcpIpKey, enableDhcpName, *c.dhcp);
        store.failReads = c.readsFail;
        EXPECT_EQ(applyLinkSettings(store), c.changed);
        // Reads must work again here, or the checks below could not see that 15 and 0 were left in
        // place.
        store.failReads = false;
        EXPECT_EQ(store.readNumber(ethernetKey, linkModeName), c.linkModeAfter);
        EXPECT_EQ(store.readNumber(tcpIpKey, enableDhcpName), c.dhcpAfter);
        // A value written but not flushed would make the two counts differ.
        EXPECT_EQ(store.flushes.size(), store.writes.size());
    }
}

} // namespace
