// The fake IP-location service of the tests as a program, for the end-to-end tests: answers for
// 127.0.0.1 on 127.0.0.1, prints its origin as the first line of standard output, and serves
// until its standard input closes or it is terminated.

#include "support/fake_ip_location.h"

#include <cerrno>
#include <iostream>
#include <unistd.h>

int main()
{
    test::FakeIpLocation service;
    std::cout << service.origin() << std::endl;
    char ignored[256];
    while (true) {
        ssize_t const got = ::read(STDIN_FILENO, ignored, sizeof ignored);
        if (got == 0 || (got < 0 && errno != EINTR))
            break;
    }
    return 0;
}
