#pragma once

#include "platform/DeviceControl.h"
#include "platform/KeyValueStore.h"
#include "platform/SavedStateMemory.h"
#include "platform/SoundService.h"
#include "platform/VirtualClock.h"
#include "runtime/AppContext.h"

namespace testsupport {

// An application context on virtual time and in-memory devices; everything a test may inspect is public.
struct TestContext {
    platform::VirtualClock clock;
    platform::MemorySavedStateMemory savedState;
    platform::MemoryKeyValueStore keyValues;
    platform::RecordingSoundService sound;
    platform::RecordingDeviceControl device;
    runtime::AppContext ctx{{clock, clock, savedState, keyValues, sound, device}, runtime::AppPaths{}};
};

} // namespace testsupport
