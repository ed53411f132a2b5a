#pragma once

#include "support/build_paths.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <string>
#include <string_view>

// The signature fixtures made with minisign by fixtures/make_fixtures.sh: a test key pair (only
// its public half is kept), the stand-in installer "installer.sh" and signatures over it.
namespace update_test {

inline std::filesystem::path fixture_path(std::string_view name)
{
    return test::tests_source_dir() / "update" / "fixtures" / std::string(name);
}

inline std::string fixture(std::string_view name)
{
    return test::read_file(fixture_path(name));
}

// The test key as the updater's setting holds it: Base64 of the key file.
inline std::string test_public_key()
{
    auto text = fixture("test.pub.base64");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace update_test
