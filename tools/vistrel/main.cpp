/*
 * Runs run_vistrel on the arguments after the program name, then flushes stdout before returning
 * its code.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "vistrel/vistrel_app.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int code = kelvane::vistrel::run_vistrel(args, stdout, stderr);
    std::fflush(stdout);
    return code;
}
