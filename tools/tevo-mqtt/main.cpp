/*
 * Turns SIGTERM and SIGINT into an atomic flag, which the bridge is handed to learn that it must
 * stop, and passes on the arguments and TEVO_PASSWORD.
 */
#include "tevo-mqtt/TevoMqtt.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>

namespace {

std::atomic<bool> stopRequested{false};

void requestStop(int) {
    stopRequested = true;
}

} // namespace

int main(int argc, char** argv) {
    struct sigaction sa {};
    sa.sa_handler = requestStop;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    // Writing to a closed connection then fails with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return mqttbridge::run(args, std::cout, std::cerr, std::getenv("TEVO_PASSWORD"), stopRequested);
}
