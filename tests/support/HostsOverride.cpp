// Loaded into a program under test with LD_PRELOAD: names under the reserved top-level domain ".test"
// resolve only through the file named by TEVO_TEST_HOSTS ("NAME ADDRESS" lines, read at every lookup), so a
// test can make a name start resolving while the program runs, without touching the machine's own
// resolver. Every other name goes to the C library as usual.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <netdb.h>

namespace {

bool isTestName(const char* node) {
    static const char suffix[] = ".test";
    const std::size_t n = std::strlen(node);
    return n > sizeof suffix - 1 && std::strcmp(node + n - (sizeof suffix - 1), suffix) == 0;
}

// The address listed for node, into address; false when the file does not list it.
bool lookUp(const char* node, char* address, std::size_t size) {
    const char* file = std::getenv("TEVO_TEST_HOSTS");
    std::FILE* f = file ? std::fopen(file, "re") : nullptr;
    if (!f)
        return false;
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) {
        char name[128];
        char addr[64];
        if (std::sscanf(line, "%127s %63s", name, addr) == 2 && std::strcmp(name, node) == 0 &&
            std::strlen(addr) < size) {
            std::strcpy(address, addr);
            found = true;
        }
    }
    std::fclose(f);
    return found;
}

} // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** res) {
    using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (!real)
        return EAI_SYSTEM;
    if (!node || !isTestName(node))
        return real(node, service, hints, res);
    char address[64];
    if (!lookUp(node, address, sizeof address))
        return EAI_NONAME;
    struct addrinfo numeric {};
    if (hints)
        numeric = *hints;
    numeric.ai_flags |= AI_NUMERICHOST;
    return real(address, service, &numeric, res);
}
