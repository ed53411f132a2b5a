// The program's update feed for the end-to-end tests, as a process: an HTTPS server on 127.0.0.1
// with a certificate of its own. Started as `fake_update_service <folder>`, it answers
// "/updates/latest.json" with <folder>/latest.json and "/packages/<name>" with
// <folder>/packages/<name>, read at each request (404 when missing), so the test changes what it
// offers by writing files. Its first line of output is "<origin> <certificate file>"; it serves
// until its standard input closes or it is terminated.

#include "support/loopback_server.h"
#include "support/tls_certificate.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>

namespace {

std::optional<std::string> read_file(std::filesystem::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void serve_file(httplib::Response& response, std::filesystem::path const& file, char const* type)
{
    auto bytes = read_file(file);
    if (!bytes) {
        response.status = 404;
        return;
    }
    response.set_content(*bytes, type);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fake_update_service <folder>\n");
        return 2;
    }
    std::filesystem::path const folder = argv[1];
    std::filesystem::create_directories(folder / "tls");
    auto const certificate = test::make_tls_certificate(folder / "tls");
    test::LoopbackServer server(certificate);
    server.server().Get("/updates/latest.json", [&](httplib::Request const&, httplib::Response& response) {
        serve_file(response, folder / "latest.json", "application/json");
    });
    // Names of one path segment only, so that no request reads outside the packages folder.
    server.server().Get(R"(/packages/([A-Za-z0-9._-]+))", [&](httplib::Request const& request, httplib::Response& response) {
        std::string const name = request.matches[1];
        if (name == "." || name == "..") {
            response.status = 404;
            return;
        }
        serve_file(response, folder / "packages" / name, "application/octet-stream");
    });
    server.start();
    std::cout << server.origin() << ' ' << certificate.certificate.string() << std::endl;
    // Serves until the test closes our standard input (or ends us).
    std::string ignored;
    while (std::getline(std::cin, ignored)) { }
    return 0;
}
