/*
 * Models a registry as a flat map from full key path to values, with no tree behind it. Paths and
 * value names are lower-cased on the way in, so lookups ignore ASCII case. Parents are therefore
 * entries of their own, and deleting a tree means matching path prefixes. The test helpers that
 * put values skip the refusal check, so a test can fill a key that refuses writes.
 */
#include "support/fake_registry.h"

#include "platform/ascii.h"

namespace test {

namespace {

std::string not_found()
{
    return "No such file or directory (os error 2)";
}

} // namespace

void FakeRegistry::put(std::string const& key, std::string const& name, platform::RegistryValue value)
{
    std::string const path = platform::lower_ascii(key);
    // Adds each parent: for "a\b\c" the loop makes "a" and "a\b". Indexing the map leaves a key
    // that exists, and its values, as they were.
    for (std::size_t end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1))
        keys[path.substr(0, end)];
    keys[path][platform::lower_ascii(name)] = std::move(value);
}

void FakeRegistry::put_text(std::string const& key, std::string const& name, std::string const& text)
{
    put(key, name, { platform::RegistryKind::String, text, {} });
}

std::optional<platform::RegistryValue> FakeRegistry::get(std::string const& key, std::string const& name) const
{
    auto found = read(key, name);
    return found ? std::optional(*found) : std::nullopt;
}

bool FakeRegistry::has_key(std::string const& key) const
{
    return keys.contains(platform::lower_ascii(key));
}

bool FakeRegistry::refused(std::string const& key) const
{
    // Expects `key` in lower case already, as the set is searched for the exact text.
    return refuse_writes || refused_keys.contains(key);
}

std::expected<platform::RegistryValue, std::string> FakeRegistry::read(
    std::string_view key, std::string_view name) const
{
    auto found = keys.find(platform::lower_ascii(key));
    if (found == keys.end())
        return std::unexpected(not_found());
    auto value = found->second.find(platform::lower_ascii(name));
    if (value == found->second.end())
        return std::unexpected(not_found());
    return value->second;
}

std::expected<void, std::string> FakeRegistry::create_key(std::string_view key)
{
    std::string const path = platform::lower_ascii(key);
    // Checked before any parent is added, so a refused call leaves the map unchanged.
    if (refused(path))
        return std::unexpected(refusal);
    for (std::size_t end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1))
        keys[path.substr(0, end)];
    keys[path];
    return {};
}

std::expected<void, std::string> FakeRegistry::write_string(
    std::string_view key, std::string_view name, std::string_view text)
{
    std::string const path = platform::lower_ascii(key);
    // Refusal comes before the lookup: a refused key that does not exist reports `refusal`, not
    // the missing-key text.
    if (refused(path))
        return std::unexpected(refusal);
    auto found = keys.find(path);
    if (found == keys.end())
        return std::unexpected(not_found());
    found->second[platform::lower_ascii(name)] = { platform::RegistryKind::String, std::string(text), {} };
    return {};
}

std::expected<void, std::string> FakeRegistry::delete_tree(std::string_view key)
{
    std::string const path = platform::lower_ascii(key);
    if (refused(path))
        return std::unexpected(refusal);
    if (!keys.contains(path))
        return std::unexpected(not_found());
    // The added backslash spares siblings: deleting "a\b" takes "a\b\c" along but keeps "a\bc".
    std::erase_if(keys, [&](auto const& entry) { return entry.first == path || entry.first.starts_with(path + "\\"); });
    return {};
}

} // namespace test
