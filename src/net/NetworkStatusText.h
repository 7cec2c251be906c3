#pragma once

#include "runtime/NetworkStatus.h"

#include <string>

namespace net {

// "НЕТ ПОДКЛЮЧЕНИЙ", or the count with the Russian plural ending: 1, 21 ПОДКЛЮЧЕНИЕ; 2..4, 22 ПОДКЛЮЧЕНИЯ;
// 5..20, 25 ПОДКЛЮЧЕНИЙ.
std::string clientCountText(int clients);

// The status page's text: no network, waiting for an address, or the address, the home network's clients and
// the internet link (remoteHost is shown in upper case while the link is up).
std::string networkStatusText(const runtime::NetworkStatus& s, const std::string& remoteHost);

} // namespace net
