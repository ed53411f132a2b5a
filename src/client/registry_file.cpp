#include "client/registry_file.h"
#include "platform/ascii.h"

#include "client/unicode_text.h"
#include "core/json_value.h"
#include "core/state_files.h"
#include "platform/known_folders.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace client {

namespace {

constexpr std::string_view CLASSES_ROOT = "software\\classes";

struct StoredValue {
    std::string name;
    platform::RegistryValue value;
    nlohmann::ordered_json other; // the whole entry of a value of another type, kept as found
};

struct StoredKey {
    std::string path;
    std::vector<StoredValue> values;
};

using Store = std::vector<StoredKey>;

std::string not_found()
{
    return core::io_error_text(std::make_error_code(std::errc::no_such_file_or_directory));
}

std::string damaged(std::filesystem::path const& file, std::string const& why)
{
    return "The registry file " + path_text(file) + " is damaged (" + why + ").";
}

// "Software\Classes\roblox\\" and "software\classes\roblox" are the same key.
std::optional<std::string> normal_key(std::string_view key)
{
    std::string normal;
    std::size_t start = 0;
    while (start <= key.size()) {
        std::size_t end = key.find('\\', start);
        if (end == std::string_view::npos)
            end = key.size();
        if (end > start) {
            if (!normal.empty())
                normal += '\\';
            normal += key.substr(start, end - start);
        }
        start = end + 1;
    }
    auto const lowered = platform::lower_ascii(normal);
    if (lowered != CLASSES_ROOT && !lowered.starts_with(std::string(CLASSES_ROOT) + "\\"))
        return std::nullopt;
    return normal;
}

bool same_key(std::string_view a, std::string_view b)
{
    return platform::equal_ignoring_ascii_case(a, b);
}

bool is_within(std::string_view key, std::string_view tree)
{
    return same_key(key, tree)
        || (key.size() > tree.size() && key[tree.size()] == '\\' && same_key(key.substr(0, tree.size()), tree));
}

std::expected<StoredValue, std::string> read_value(std::string const& name, core::json::Value const& entry)
{
    auto const* type = entry.is_object() ? entry.find("type") : nullptr;
    auto const* data = entry.is_object() ? entry.find("data") : nullptr;
    if (!type || !type->is_string() || !data)
        return std::unexpected("value \"" + name + "\" has no type or data");
    StoredValue stored { name, {}, {} };
    auto const& kind = type->as_string();
    if (kind == "REG_SZ" || kind == "REG_EXPAND_SZ") {
        if (!data->is_string())
            return std::unexpected("value \"" + name + "\" is not text");
        stored.value.kind = kind == "REG_SZ" ? platform::RegistryKind::String : platform::RegistryKind::ExpandString;
        stored.value.text = data->as_string();
    } else if (kind == "REG_MULTI_SZ") {
        if (!data->is_array())
            return std::unexpected("value \"" + name + "\" is not a list");
        stored.value.kind = platform::RegistryKind::MultiString;
        for (auto const& item : data->as_array()) {
            if (!item.is_string())
                return std::unexpected("value \"" + name + "\" holds an item that is not text");
            stored.value.items.push_back(item.as_string());
        }
    } else {
        stored.value.kind = platform::RegistryKind::Other;
        stored.other = nlohmann::ordered_json { { "type", kind }, { "data", core::json::to_nlohmann(*data) } };
    }
    return stored;
}

std::expected<Store, std::string> load_store(std::filesystem::path const& file)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error) && !error)
        return Store {};
    auto bytes = core::read_state_file(file);
    if (!bytes)
        return std::unexpected("The registry file " + path_text(file) + " cannot be read (" + bytes.error() + ").");
    auto document = core::json::parse_strict(*bytes);
    if (!document)
        return std::unexpected(damaged(file, document.error()));
    if (!document->is_object())
        return std::unexpected(damaged(file, "not an object"));
    Store store;
    for (auto const& [path, values] : document->as_object()) {
        auto key = normal_key(path);
        if (!key || *key != path || !values.is_object())
            return std::unexpected(damaged(file, "bad key \"" + path + "\""));
        if (std::any_of(store.begin(), store.end(), [&](auto const& known) { return same_key(known.path, path); }))
            return std::unexpected(damaged(file, "key \"" + path + "\" given twice"));
        StoredKey stored { path, {} };
        for (auto const& [name, entry] : values.as_object()) {
            if (std::any_of(stored.values.begin(), stored.values.end(),
                    [&](auto const& known) { return same_key(known.name, name); }))
                return std::unexpected(damaged(file, "value \"" + name + "\" given twice"));
            auto value = read_value(name, entry);
            if (!value)
                return std::unexpected(damaged(file, value.error()));
            stored.values.push_back(std::move(*value));
        }
        store.push_back(std::move(stored));
    }
    return store;
}

std::expected<void, std::string> save_store(std::filesystem::path const& file, Store const& store)
{
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    for (auto const& key : store) {
        nlohmann::ordered_json values = nlohmann::ordered_json::object();
        for (auto const& stored : key.values) {
            switch (stored.value.kind) {
            case platform::RegistryKind::String:
                values[stored.name] = { { "type", "REG_SZ" }, { "data", stored.value.text } };
                break;
            case platform::RegistryKind::ExpandString:
                values[stored.name] = { { "type", "REG_EXPAND_SZ" }, { "data", stored.value.text } };
                break;
            case platform::RegistryKind::MultiString:
                values[stored.name] = { { "type", "REG_MULTI_SZ" }, { "data", stored.value.items } };
                break;
            case platform::RegistryKind::Other:
                values[stored.name] = stored.other;
                break;
            }
        }
        document[key.path] = std::move(values);
    }
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        return std::unexpected(core::io_error_text(error));
    return core::write_file_atomic(file, document.dump(2));
}

StoredKey* find_key(Store& store, std::string_view key)
{
    auto it = std::find_if(store.begin(), store.end(), [&](auto const& known) { return same_key(known.path, key); });
    return it == store.end() ? nullptr : &*it;
}

bool is_root(std::string_view key)
{
    return same_key(key, CLASSES_ROOT);
}

// Every change is a load, an edit and a save of the whole file under the lock. `edit` answers
// whether anything changed, so an edit that changes nothing writes nothing.
template<class Edit>
std::expected<void, std::string> change_store(
    std::filesystem::path const& file, std::mutex& mutex, std::string_view key, bool root_allowed, Edit edit)
{
    auto const normal = normal_key(key);
    if (!normal || (!root_allowed && is_root(*normal)))
        return std::unexpected("Only keys under Software\\Classes are kept on this system.");
    std::lock_guard lock(mutex);
    auto store = load_store(file);
    if (!store)
        return std::unexpected(store.error());
    std::expected<bool, std::string> const changed = edit(*store, *normal);
    if (!changed)
        return std::unexpected(changed.error());
    if (!*changed)
        return {};
    return save_store(file, *store);
}

} // namespace

FileRegistry::FileRegistry(std::filesystem::path file)
    : m_file(std::move(file))
{ }

std::expected<platform::RegistryValue, std::string> FileRegistry::read(
    std::string_view key, std::string_view name) const
{
    auto const normal = normal_key(key);
    if (!normal)
        return std::unexpected(not_found());
    std::lock_guard lock(m_mutex);
    auto store = load_store(m_file);
    if (!store)
        return std::unexpected(store.error());
    auto const* found = find_key(*store, *normal);
    if (!found)
        return std::unexpected(not_found());
    for (auto const& stored : found->values)
        if (same_key(stored.name, name))
            return stored.value;
    return std::unexpected(not_found());
}

std::expected<void, std::string> FileRegistry::create_key(std::string_view key)
{
    return change_store(m_file, m_mutex, key, true, [](Store& store, std::string const& normal) {
        bool added = false;
        for (std::size_t end = CLASSES_ROOT.size(); end != std::string::npos; end = normal.find('\\', end + 1)) {
            auto const ancestor = normal.substr(0, end);
            if (!is_root(ancestor) && !find_key(store, ancestor)) {
                store.push_back({ ancestor, {} });
                added = true;
            }
        }
        if (!is_root(normal) && !find_key(store, normal)) {
            store.push_back({ normal, {} });
            added = true;
        }
        return std::expected<bool, std::string>(added);
    });
}

std::expected<void, std::string> FileRegistry::write_string(
    std::string_view key, std::string_view name, std::string_view text)
{
    return change_store(
        m_file, m_mutex, key, false, [&](Store& store, std::string const& normal) -> std::expected<bool, std::string> {
            auto* found = find_key(store, normal);
            if (!found)
                return std::unexpected(not_found());
            platform::RegistryValue value { platform::RegistryKind::String, std::string(text), {} };
            auto it = std::find_if(found->values.begin(), found->values.end(),
                [&](auto const& stored) { return same_key(stored.name, name); });
            if (it != found->values.end())
                *it = StoredValue { it->name, value, {} };
            else
                found->values.push_back({ std::string(name), value, {} });
            return true;
        });
}

std::expected<void, std::string> FileRegistry::delete_tree(std::string_view key)
{
    return change_store(
        m_file, m_mutex, key, false, [](Store& store, std::string const& normal) -> std::expected<bool, std::string> {
            if (std::erase_if(store, [&](auto const& known) { return is_within(known.path, normal); }) == 0)
                return std::unexpected(not_found());
            return true;
        });
}

std::filesystem::path default_registry_file(platform::Environment const& environment)
{
    if (auto file = environment.get("VASK_REGISTRY_FILE"); file && !file->empty())
        return *file;
    auto config = platform::user_config_folder(environment).value_or(std::filesystem::path());
    return config / "vask" / "registry.json";
}

platform::Registry& user_registry()
{
    static FileRegistry registry(default_registry_file());
    return registry;
}

} // namespace client
