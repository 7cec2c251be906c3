// A stand-in for the service tool: records its arguments and the descriptors it was started with, one per
// line, in "started" beside itself, then ends.
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    std::string fds;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && std::stoi(name) != ::dirfd(d))
                fds += " " + name;
        }
        ::closedir(d);
    }
    std::ofstream out(std::filesystem::path(argv[0]).parent_path() / "started");
    out << "fds" << fds << "\n";
    for (int i = 1; i < argc; ++i)
        out << argv[i] << "\n";
    return 0;
}
