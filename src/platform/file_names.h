#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// The game client's file names are not case-sensitive, where this platform's are. Looks names
// up the way the client finds them: each component of a relative path takes the spelling of an
// existing entry, the exact name when there is one, else the first entry whose name matches
// without regard to ASCII case (in `listing_order`); a component that matches nothing is kept
// as written.
//
// Each folder is listed once and remembered for the life of the object, so one pass over many
// paths of a tree lists every folder only once. A name created afterwards is not seen, unless the
// caller announces it with `Names::WillCreate` when asking for it: then a later path that differs
// from it only in case is joined to the same spelling, as the client would see one file or
// folder. One thread.
class ClientNames {
public:
    struct Found {
        std::filesystem::path path;
        // Whether a component before the last is a link (by the remembered listing).
        bool through_link = false;
    };

    enum class Names { Existing, WillCreate };

    // Joins a relative path, split at "\" and "/", to `base`. With `WillCreate` the components
    // that match nothing are remembered as if they existed with the spelling given.
    [[nodiscard]] Found join(
        std::filesystem::path base, std::string_view relative, Names names = Names::Existing);

    // Every name met in the folders listed so far (links apart), with its folder.
    void for_each_listed(std::function<void(std::filesystem::path const& folder, std::string_view name)> const&) const;

private:
    struct Entry {
        std::string folded;
        std::string name;
        bool link;
    };
    std::vector<Entry>& listing(std::filesystem::path const& folder);

    std::unordered_map<std::string, std::vector<Entry>> m_listings;
};

// One lookup with fresh listings: `ClientNames().join(base, relative).path`.
[[nodiscard]] std::filesystem::path join_client_path(std::filesystem::path base, std::string_view relative);

} // namespace platform
