#include "settings/SdCard.h"

#include "platform/AtomicFile.h"
#include "settings/NetworkIdentity.h"
#include "settings/SettingsCatalogue.h"
#include "settings/SettingsFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace settings {
namespace {

constexpr mode_t userFileMode = 0600;
constexpr mode_t serviceFileMode = 0644;

// Reads the whole file when it is no larger than limit; a larger one is not read at all.
enum class ReadResult { Ok, Missing, Unopenable, Failed, TooLarge };
ReadResult readWhole(const std::filesystem::path& path, std::size_t limit, std::string& out) {
    // Non-blocking so that a FIFO put where a file belongs cannot hang the panel; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Unopenable;
    struct stat st {};
    ReadResult result = ReadResult::Ok;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        result = ReadResult::Failed;
    else if (static_cast<std::uintmax_t>(st.st_size) > limit)
        result = ReadResult::TooLarge;
    else {
        out.clear();
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = ReadResult::Failed;
                break;
            }
            if (n == 0)
                break;
            out.append(buf, static_cast<std::size_t>(n));
            // A file that grows while read is not the file that was measured.
            if (out.size() > limit) {
                result = ReadResult::TooLarge;
                break;
            }
        }
    }
    ::close(fd);
    return result;
}

// Whether a file's mode must be set for its write to count. A FAT card (vfat, exFAT) keeps no modes: its
// mount options decide them, and chmod fails there (EPERM) unless the mount was told to ignore it.
enum class ModeChange { Required, IgnoredWhereUnsupported };

// A file written and synced under a temporary name in dir, renamed over its final name by commit().
class PendingFile {
public:
    PendingFile(const std::filesystem::path& dir, const char* name,
                ModeChange modeChange = ModeChange::Required)
        : m_dir(dir), m_name(name), m_modeChange(modeChange) {}
    ~PendingFile() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_temp.empty())
            ::unlink(m_temp.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // False when the temporary file cannot be created.
    bool create() {
        std::string tmpl = (m_dir / ("." + m_name + ".XXXXXX")).string();
        m_fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
        if (m_fd < 0)
            return false;
        m_temp = tmpl;
        return true;
    }
    bool write(std::string_view data, mode_t mode) {
        const bool modeSet = ::fchmod(m_fd, mode) == 0 || m_modeChange == ModeChange::IgnoredWhereUnsupported;
        bool ok = modeSet && platform::writeAll(m_fd, data) && ::fsync(m_fd) == 0;
        ok = ::close(m_fd) == 0 && ok;
        m_fd = -1;
        return ok;
    }
    bool commit() {
        if (::rename(m_temp.c_str(), (m_dir / m_name).c_str()) != 0)
            return false;
        m_temp.clear();
        return true;
    }

private:
    std::filesystem::path m_dir;
    std::string m_name;
    ModeChange m_modeChange;
    std::string m_temp;
    int m_fd = -1;
};

bool syncDir(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

std::uint16_t crc16Xmodem(std::string_view data, std::uint16_t crc) {
    for (const char c : data) {
        crc ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

std::string encodeCardFile(std::string_view plain, ScrambleStream& stream) {
    std::string out;
    out.reserve(plain.size() + 2);
    for (const char c : plain)
        out.push_back(static_cast<char>(stream.apply(static_cast<std::uint8_t>(c))));
    const std::uint16_t crc = crc16Xmodem(plain);
    out.push_back(static_cast<char>(stream.apply(static_cast<std::uint8_t>(crc & 0xFF))));
    out.push_back(static_cast<char>(stream.apply(static_cast<std::uint8_t>(crc >> 8))));
    return out;
}

std::optional<std::string> decodeCardFile(std::string_view card, ScrambleStream& stream) {
    if (card.size() < 3)
        return std::nullopt;
    std::string plain;
    plain.reserve(card.size() - 2);
    for (const char c : card.substr(0, card.size() - 2))
        plain.push_back(static_cast<char>(stream.apply(static_cast<std::uint8_t>(c))));
    const std::uint8_t low = stream.apply(static_cast<std::uint8_t>(card[card.size() - 2]));
    const std::uint8_t high = stream.apply(static_cast<std::uint8_t>(card[card.size() - 1]));
    if (static_cast<std::uint16_t>(low | (high << 8)) != crc16Xmodem(plain))
        return std::nullopt;
    return plain;
}

bool SdCard::isInserted() const {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return false;
    if (!mustBeMountPoint)
        return true;
    struct stat parent {};
    if (::stat((dir / "..").c_str(), &parent) != 0)
        return false;
    return parent.st_dev != st.st_dev;
}

CardMessage cardMessage(CardOutcome outcome) {
    switch (outcome) {
    case CardOutcome::Saved:
        return {"СООБЩЕНИЕ!", "СЕРВИСНЫЕ И ПОЛЬЗОВАТЕЛЬСКИЕ НАСТРОЙКИ УСПЕШНО СОХРАНЕНЫ!"};
    case CardOutcome::Applied:
        return {"СООБЩЕНИЕ!", "СЕРВИСНЫЕ И ПОЛЬЗОВАТЕЛЬСКИЕ НАСТРОЙКИ УСПЕШНО ПРИМЕНЕНЫ!"};
    case CardOutcome::NotInserted:
        return {"ОШИБКА!", "SD КАРТА НЕ ВСТАВЛЕНА ИЛИ НЕИСПРАВНА!"};
    case CardOutcome::SaveError:
        return {"ОШИБКА!", "ОШИБКА СОХРАНЕНИЯ НАСТРОЕК!"};
    case CardOutcome::LoadError:
        break;
    }
    return {"ОШИБКА!", "ОШИБКА ЗАГРУЗКИ НАСТРОЕК!"};
}

namespace {

// The internal file as it stands, or as its writer would produce it when it does not exist yet (a new panel
// has no "service.cfg" until the service tool writes one). Leaves room for the checksum within the card
// limit.
bool internalFileText(const std::filesystem::path& path, const std::string& fromMemory, std::string& text) {
    switch (readWhole(path, maxCardFileSize - 2, text)) {
    case ReadResult::Ok:
        return true;
    case ReadResult::Missing:
        text = fromMemory;
        return true;
    default:
        return false;
    }
}

} // namespace

CardOutcome exportSettings(const SdCard& card, const std::filesystem::path& configDir,
                           const Settings& settings, platform::RecursiveLock& userCfgLock) {
    if (!card.isInserted())
        return CardOutcome::NotInserted;
    std::string user;
    std::string service;
    {
        std::lock_guard lock(userCfgLock);
        if (!internalFileText(configDir / userFileName, formatUserFile(settings.user), user))
            return CardOutcome::SaveError;
    }
    if (!internalFileText(configDir / serviceFileName, formatServiceFile(settings.service), service))
        return CardOutcome::SaveError;

    ScrambleStream stream;
    const std::string userCard = encodeCardFile(user, stream);
    const std::string serviceCard = encodeCardFile(service, stream);

    // The card's files are created readable by their owner only; where the card takes modes at all, the
    // service file is opened to everyone as in the configuration folder.
    PendingFile userFile(card.dir, userFileName, ModeChange::IgnoredWhereUnsupported);
    PendingFile serviceFile(card.dir, serviceFileName, ModeChange::IgnoredWhereUnsupported);
    if (!userFile.create() || !serviceFile.create())
        return CardOutcome::NotInserted;
    if (!userFile.write(userCard, userFileMode) || !serviceFile.write(serviceCard, serviceFileMode))
        return CardOutcome::SaveError;
    if (!userFile.commit() || !serviceFile.commit() || !syncDir(card.dir))
        return CardOutcome::SaveError;
    return CardOutcome::Saved;
}

CardOutcome readCard(const SdCard& card, CardContents& contents) {
    if (!card.isInserted())
        return CardOutcome::NotInserted;
    ScrambleStream stream;
    for (auto [name, plain] :
         {std::pair{userFileName, &contents.user}, std::pair{serviceFileName, &contents.service}}) {
        std::string raw;
        switch (readWhole(card.dir / name, maxCardFileSize, raw)) {
        case ReadResult::Ok:
            break;
        case ReadResult::Missing:
        case ReadResult::Unopenable:
            return CardOutcome::NotInserted;
        case ReadResult::Failed:
        case ReadResult::TooLarge:
            return CardOutcome::LoadError;
        }
        auto decoded = decodeCardFile(raw, stream);
        if (!decoded)
            return CardOutcome::LoadError;
        *plain = std::move(*decoded);
    }
    return CardOutcome::Applied;
}

CardOutcome installCard(const CardContents& contents, const std::filesystem::path& configDir,
                        Settings& settings, platform::KeyValueStore& driverSettings,
                        platform::RecursiveLock& userCfgLock) {
    // The card's files are read through the ordinary loaders from a staging folder, so that what is installed
    // is what the writers produce from the loaded values: the user file then already has the network access
    // cleared, and a power loss can never leave the card's password on the disk.
    std::string stagingTemplate = (configDir / ".import.XXXXXX").string();
    if (::mkdtemp(stagingTemplate.data()) == nullptr)
        return CardOutcome::LoadError;
    const std::filesystem::path staging = stagingTemplate;
    Settings loaded = settings;
    bool staged = false;
    {
        PendingFile user(staging, userFileName);
        PendingFile service(staging, serviceFileName);
        staged = user.create() && service.create() && user.write(contents.user, userFileMode) &&
                 service.write(contents.service, serviceFileMode) && user.commit() && service.commit();
    }
    if (staged) {
        loadServiceSettings(loaded.service, staging);
        loadUserSettings(loaded.user, loaded.service, staging);
    }
    std::error_code ec;
    std::filesystem::remove_all(staging, ec);
    if (!staged)
        return CardOutcome::LoadError;
    loaded.user.LAN_EN_LOC = 0;
    loaded.user.LAN_EN_REM = 0;
    loaded.user.LAN_PWD = 0;

    std::lock_guard lock(userCfgLock);
    PendingFile userFile(configDir, userFileName);
    PendingFile serviceFile(configDir, serviceFileName);
    if (!userFile.create() || !serviceFile.create() ||
        !userFile.write(formatUserFile(loaded.user), userFileMode) ||
        !serviceFile.write(formatServiceFile(loaded.service), serviceFileMode))
        return CardOutcome::LoadError;
    if (!serviceFile.commit())
        return CardOutcome::LoadError;
    // Both files are complete and synced before either is renamed: only a rename failing in between (the
    // folder breaking under us) could leave a mix, and the user loader repairs against whatever service file
    // it finds at the next start.
    if (!userFile.commit())
        return CardOutcome::LoadError;
    syncDir(configDir);
    applyMacAddress(driverSettings, loaded.service.SERIAL);
    settings = loaded;
    return CardOutcome::Applied;
}

} // namespace settings
