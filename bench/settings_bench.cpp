// Loading the configuration files as start-up does.
#include "schedule/ThermostatFile.h"
#include "settings/ConfigLine.h"
#include "settings/SettingsCatalogue.h"
#include "settings/SettingsFiles.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A config directory holding complete service.cfg and user.cfg files (and a full tmstat.cfg).
class ConfigDir {
public:
    // Writes the files once, outside the timed loops. The pid in the name keeps processes that run
    // at the same time apart.
    ConfigDir() : m_path(fs::temp_directory_path() / ("tevo-bench-" + std::to_string(::getpid()))) {
        fs::create_directories(m_path);
        settings::Settings s;
        s.service.POWER = 40;
        s.user.TWAT_UST = 82;
        s.user.FAN_MAX = {85, 90, 95};
        platform::MemoryKeyValueStore driverSettings;
        platform::RecursiveLock lock;
        m_written = settings::saveServiceSettings(s.service, m_path, driverSettings) &&
                    settings::saveUserSettings(s.user, m_path, lock);
        schedule::ThermostatPrograms p;
        p.ENABLE = 1;
        for (auto& prog : p.programs) {
            // The first two numbers run 0 and 2, 3 and 5, 6 and 8, so no two periods overlap. Each
            // program is filled to maxPeriods, so the load has the most periods to read.
            for (int k = 0; k < schedule::maxPeriods; ++k)
                prog.periods[static_cast<std::size_t>(k)] = {k * 3, k * 3 + 2, 0, 1, 21, 1, 70};
            prog.count = schedule::maxPeriods;
        }
        // The save stands to the left of && so that it runs even after an earlier failure; the
        // other way round it would be skipped.
        m_written = schedule::saveThermostat(p, lock, m_path) && m_written;
    }
    // Each benchmark holds its ConfigDir as a local, so the files last as long as its loop and are
    // gone before the next benchmark makes the same directory again.
    ~ConfigDir() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }
    // Whether every file was written: a load of missing files would time only the defaults.
    bool written() const { return m_written; }

private:
    fs::path m_path;
    bool m_written = false;
};

void BM_LoadServiceAndUserFiles(benchmark::State& state) {
    ConfigDir dir;
    // After SkipWithError the loop body does not run, so no figure for missing files is reported.
    if (!dir.written())
        state.SkipWithError("the configuration files could not be written");
    settings::Settings s;
    for (auto _ : state) {
        settings::loadSettings(s, dir.path());
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_LoadServiceAndUserFiles);

// The same without the file system: splitting and applying the 124 lines, defaults and repairs.
void BM_ApplyServiceAndUserText(benchmark::State& state) {
    // The text is formatted once, so the loop times only reading it.
    const std::string serviceText = settings::formatServiceFile(settings::ServiceSettings{});
    const std::string userText = settings::formatUserFile(settings::UserSettings{});
    settings::Settings s;
    // Feeds the text to apply line by line, passing over lines that splitConfigLine gives no
    // result for. For "A=1\nB=2" the first newline is at 3, so 4 characters go; then find returns
    // npos, the rest is the last line, and the view becomes empty.
    auto applyAll = [](std::string_view text, auto apply) {
        while (!text.empty()) {
            const auto lf = text.find('\n');
            if (const auto l = settings::splitConfigLine(text.substr(0, lf)))
                apply(*l);
            text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        }
    };
    for (auto _ : state) {
        // The order matters: the user defaults, keys and repairs all take the service settings as
        // input, so those must be complete and repaired first. Setting the defaults anew also
        // makes each pass start from the same values.
        settings::setServiceDefaults(s.service);
        applyAll(serviceText, [&](const settings::ConfigLine& l) {
            settings::applyServiceKey(s.service, l.key, l.valueList());
        });
        settings::repairServiceSettings(s.service);
        settings::setUserDefaults(s.user, s.service, settings::NetworkAccess::Clear);
        applyAll(userText, [&](const settings::ConfigLine& l) {
            settings::applyUserKey(s.user, s.service, l.key, l.valueList());
        });
        settings::repairUserSettings(s.user, s.service);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_ApplyServiceAndUserText);

void BM_LoadThermostatFile(benchmark::State& state) {
    ConfigDir dir;
    if (!dir.written())
        state.SkipWithError("the configuration files could not be written");
    platform::RecursiveLock lock;
    // Reused for each load, so constructing the programs is not part of the time.
    schedule::ThermostatPrograms p;
    for (auto _ : state) {
        schedule::loadThermostat(p, lock, dir.path());
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_LoadThermostatFile);

} // namespace

BENCHMARK_MAIN();
