/*
 * Binds run to the real process: its arguments, streams, environment and exit status.
 */
#include "tevoctl/Tevoctl.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tevoctl::run(args, std::cout, std::cerr, std::getenv("TEVO_PASSWORD"));
}
