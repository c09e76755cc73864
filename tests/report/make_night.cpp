// Writes the test night (NightFixtures.h) into the folder named on the
// command line, for the checks that run the real program and a browser.
#include <cstdio>

#include "NightFixtures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_night DIR\n");
        return 2;
    }
    return quorvale::testing::WriteNight(argv[1]) ? 0 : 1;
}
