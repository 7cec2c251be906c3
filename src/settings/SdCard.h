#pragma once

#include "platform/KeyValueStore.h"
#include "platform/Sync.h"
#include "settings/Settings.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no final XOR. crc carries a running value
// so that a file can be checked in pieces.
std::uint16_t crc16Xmodem(std::string_view data, std::uint16_t crc = 0);

// The scrambling of card files: a linear congruential generator, advanced once before each byte, whose low
// eight bits are XORed into the byte. Scrambling and unscrambling are the same operation. These four values
// are part of the card format: every panel must read every other panel's cards, so they never change.
class ScrambleStream {
public:
    static constexpr std::uint32_t multiplier = 75;
    static constexpr std::uint32_t increment = 74;
    static constexpr std::uint32_t modulus = 65537;
    static constexpr std::uint32_t start = 4099;

    std::uint8_t apply(std::uint8_t byte) {
        m_x = (multiplier * m_x + increment) % modulus;
        return static_cast<std::uint8_t>(byte ^ (m_x & 0xFF));
    }

private:
    std::uint32_t m_x = start;
};

// A card file: the scrambled plain bytes, then the checksum of the plain bytes, low byte first, scrambled
// too. The stream continues from file to file within one export or import.
std::string encodeCardFile(std::string_view plain, ScrambleStream& stream);
// The plain bytes, or nothing when the file is shorter than its checksum or the checksum differs.
std::optional<std::string> decodeCardFile(std::string_view card, ScrambleStream& stream);

// A card file larger than this is refused unread: a settings file is a few kilobytes.
inline constexpr std::size_t maxCardFileSize = 64 * 1024;

inline constexpr const char* defaultSdCardDir = "/media/sdcard";

// Where the card is. The default folder exists on every panel, card or not, so there the card counts as
// inserted only when something is mounted on it; a folder given by the installer is taken as it is.
struct SdCard {
    std::filesystem::path dir = defaultSdCardDir;
    bool mustBeMountPoint = true;

    static SdCard named(std::filesystem::path dir) { return {std::move(dir), false}; }

    // An existing, writable folder (a mount point when mustBeMountPoint).
    bool isInserted() const;
};

enum class CardOutcome {
    Saved,       // export complete
    Applied,     // import complete
    NotInserted, // no card, or the card file cannot be created (export) or opened (import)
    SaveError,   // export: a card write failed or an internal file could not be read through
    LoadError,   // import: a card file too short, too large, unreadable, with a wrong checksum, or not
                 // installed
};

// The message box of an outcome: title and text.
struct CardMessage {
    const char* title;
    const char* text;
};
CardMessage cardMessage(CardOutcome outcome);

// Copies both internal files to the card, one scrambling stream over both. An internal file that does not
// exist yet is exported as its writer would write it from settings (a copy taken under plantLock). Both card
// files are written under temporary names, synced, and renamed only when both are complete, so a failed
// export never leaves a new user file beside an old service file; only a power cut between the two renames
// can (each file is whole; the import refuses the pair unless the two user files are equally long). Holds
// userCfgLock while reading "user.cfg".
CardOutcome exportSettings(const SdCard& card, const std::filesystem::path& configDir,
                           const Settings& settings, platform::RecursiveLock& userCfgLock);

// Both card files, decoded and checked in full; what importSettings installs.
struct CardContents {
    std::string user;
    std::string service;
};
// Reads and checks both card files without touching anything else.
CardOutcome readCard(const SdCard& card, CardContents& contents);

// Replaces both internal files with the card's (both written and synced before either is renamed), loads them
// into settings, writes the Ethernet address from the new SERIAL, clears the network access switches and the
// password and saves "user.cfg". The caller holds plantLock and applies the backlight and the burn mode
// afterwards. On failure settings are left as they were.
CardOutcome installCard(const CardContents& contents, const std::filesystem::path& configDir,
                        Settings& settings, platform::KeyValueStore& driverSettings,
                        platform::RecursiveLock& userCfgLock);

} // namespace settings
