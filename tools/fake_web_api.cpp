// The fake game-platform web service of the tests as a program, for the end-to-end tests and the
// benchmarks: serves a catalogue on 127.0.0.1, prints its origin as the first line of standard
// output, and serves until its standard input closes or it is terminated. Options:
//   --inline-images   image addresses are "data:" URLs, which the program's web view shows;
//   --pictures        pictures of the size each request asks for, as the platform serves them;
//   --games N         a catalogue of N games (see generated_catalogue) in place of the default one;
//   --tls FOLDER      HTTPS with a new test certificate, FOLDER/test-certificate.pem.

#include "support/fake_web_api.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <unistd.h>

int main(int argc, char** argv)
{
    bool inline_images = false;
    bool pictures = false;
    std::optional<test::FakeCatalogue> catalogue;
    std::optional<test::TlsCertificate> certificate;
    for (int i = 1; i < argc; ++i) {
        std::string const option = argv[i];
        if (option == "--inline-images") {
            inline_images = true;
        } else if (option == "--pictures") {
            pictures = true;
        } else if (option == "--games" && i + 1 < argc) {
            catalogue = test::generated_catalogue(std::strtoul(argv[++i], nullptr, 10));
        } else if (option == "--tls" && i + 1 < argc) {
            certificate = test::make_tls_certificate(argv[++i]);
        } else {
            std::cerr << "fake_web_api: unknown option " << option << "\n";
            return 2;
        }
    }
    auto api = certificate ? std::make_unique<test::FakeWebApi>(catalogue.value_or(test::default_catalogue()), *certificate)
                           : std::make_unique<test::FakeWebApi>(catalogue.value_or(test::default_catalogue()));
    api->inline_images = inline_images;
    api->sized_pictures = pictures;
    std::cout << api->origin() << std::endl;
    char ignored[256];
    while (true) {
        ssize_t const got = ::read(STDIN_FILENO, ignored, sizeof ignored);
        if (got == 0 || (got < 0 && errno != EINTR))
            break;
    }
    return 0;
}
