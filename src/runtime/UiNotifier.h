#pragma once

namespace runtime {

// What worker threads may ask of the UI thread. Both calls are thread-safe and never block.
class UiNotifier {
public:
    virtual ~UiNotifier() = default;
    // Posts the refresh message: the top screen re-reads the plant state.
    virtual void postRefresh() = 0;
    // Posts the quit message: the message loop ends and returns code.
    virtual void postQuit(int code) = 0;
};

} // namespace runtime
