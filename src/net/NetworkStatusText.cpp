/*
 * Builds the Russian text of the network status from a published status value, holding no state of
 * its own. The first condition that fails decides the text: adapter down, then no address yet, and
 * only then the full three lines.
 */
#include "net/NetworkStatusText.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace net {

std::string clientCountText(int n) {
    if (n <= 0)
        return "НЕТ ПОДКЛЮЧЕНИЙ";
    const int tens = n % 100;
    const char* ending = "Й";
    // The last two digits rule out the teens: 21 takes Е and 22 takes Я, but 11 and 112 keep Й.
    if (n % 10 == 1 && tens != 11)
        ending = "Е";
    else if (n % 10 >= 2 && n % 10 <= 4 && (tens < 12 || tens > 14))
        ending = "Я";
    return std::to_string(n) + " ПОДКЛЮЧЕНИ" + ending;
}

std::string networkStatusText(const runtime::NetworkStatus& s, const std::string& remoteHost) {
    if (s.adapterStatus != runtime::NetworkStatus::adapterUp)
        return "НЕТ ПОДКЛЮЧЕНИЯ К СЕТИ";
    if (s.adapterAddress == 0)
        return "ПОЛУЧЕНИЕ IP АДРЕСА...";
    // The address is kept in network byte order: its first byte in memory is the first of the dotted four.
    unsigned char b[4];
    std::memcpy(b, &s.adapterAddress, sizeof b);
    char address[24];
    std::snprintf(address, sizeof address, "%u.%u.%u.%u\n", b[0], b[1], b[2], b[3]);
    std::string text = std::string("IP АДРЕС: ") + address +
                       "ЛОКАЛЬНАЯ СЕТЬ: " + clientCountText(s.lanClients) + "\nИНТЕРНЕТ: ";
    if (s.remoteUp) {
        std::string host = remoteHost;
        // toupper() is undefined for negative char values, hence the cast to unsigned char.
        for (char& c : host)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        text += "ПОДКЛЮЧЕН К " + host;
    } else {
        text += "НЕТ ПОДКЛЮЧЕНИЯ";
    }
    return text;
}

} // namespace net
