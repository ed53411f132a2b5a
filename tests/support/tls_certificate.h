#pragma once

#include <filesystem>

namespace test {

// A certificate for 127.0.0.1 and "localhost", signed by its own key, and that key, as PEM files.
// A client that trusts the certificate file (as its only authority) accepts a server using it.
struct TlsCertificate {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

// Makes a new key and certificate in `folder` (valid from a day ago for two days). Throws when
// OpenSSL fails, which only a broken installation would make it do.
[[nodiscard]] TlsCertificate make_tls_certificate(std::filesystem::path const& folder);

} // namespace test
