// The fake game-platform web service of the tests as a program, for the end-to-end tests: serves
// the default catalogue on 127.0.0.1, prints its origin as the first line of standard output, and
// serves until its standard input closes or it is terminated. With "--inline-images" its image
// addresses are "data:" URLs, which the program's web view shows.

#include "support/fake_web_api.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
    test::FakeWebApi api;
    api.inline_images = argc > 1 && std::strcmp(argv[1], "--inline-images") == 0;
    std::cout << api.origin() << std::endl;
    char ignored[256];
    while (true) {
        ssize_t const got = ::read(STDIN_FILENO, ignored, sizeof ignored);
        if (got == 0 || (got < 0 && errno != EINTR))
            break;
    }
    return 0;
}
