#include "mods/file_names.h"

#include "client/unicode_text.h"
#include "platform/ascii.h"

#include <optional>
#include <utility>

namespace mods {

namespace {

// The final component split into stem and extension; none when there is no final component.
std::optional<std::pair<std::string, std::string>> split_final_component(std::filesystem::path const& path)
{
    auto text = client::path_text(path);
    // "Packs/Retro/" names the folder "Retro", as a chosen folder's path may end in a separator.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    auto const slash = text.find_last_of('/');
    auto const name = slash == std::string::npos ? text : text.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    auto const dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return std::pair { name, std::string() };
    return std::pair { name.substr(0, dot), name.substr(dot + 1) };
}

} // namespace

std::string file_stem_or_custom(std::filesystem::path const& path)
{
    auto parts = split_final_component(path);
    return parts ? std::move(parts->first) : std::string("Custom");
}

std::string lowercase_extension(std::filesystem::path const& path)
{
    auto parts = split_final_component(path);
    return parts ? platform::lower_ascii(parts->second) : std::string();
}

} // namespace mods
