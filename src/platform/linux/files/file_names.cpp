#include "platform/file_names.h"

#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/known_folders.h"

#include <algorithm>

namespace platform {

std::vector<ClientNames::Entry>& ClientNames::listing(std::filesystem::path const& folder)
{
    auto const key = folder.native();
    if (auto found = m_listings.find(key); found != m_listings.end())
        return found->second;
    std::vector<Entry> entries;
    // A folder that cannot be listed has no names to match; the path keeps its spelling.
    if (auto listed = list_folder(folder)) {
        entries.reserve(listed->size());
        for (auto& entry : *listed)
            entries.push_back({ lower_ascii(entry.name), std::move(entry.name), entry.kind == EntryKind::Link });
    }
    return m_listings.emplace(key, std::move(entries)).first->second;
}

ClientNames::Found ClientNames::join(std::filesystem::path base, std::string_view relative, Names mode)
{
    Found found;
    auto const names = windows_path_components(relative);
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto& entries = listing(base);
        auto const folded = lower_ascii(names[i]);
        // The listing is in `listing_order`: by folded name, then byte order, so the entries
        // that match without regard to case sit together and the first of them is the answer
        // unless the exact name is among them.
        auto const first = std::ranges::lower_bound(entries, folded, {}, &Entry::folded);
        Entry const* chosen = nullptr;
        for (auto it = first; it != entries.end() && it->folded == folded; ++it) {
            if (!chosen)
                chosen = &*it;
            if (it->name == names[i]) {
                chosen = &*it;
                break;
            }
        }
        if (chosen && chosen->link && i + 1 < names.size())
            found.through_link = true;
        // Nothing shares the new name's fold, so its place in the order is where the search ended.
        if (!chosen && mode == Names::WillCreate)
            entries.insert(first, Entry { folded, names[i], false });
        base /= chosen ? chosen->name : names[i];
    }
    found.path = std::move(base);
    return found;
}

void ClientNames::for_each_listed(
    std::function<void(std::filesystem::path const& folder, std::string_view name)> const& visit) const
{
    for (auto const& [folder, entries] : m_listings) {
        std::filesystem::path const path(folder);
        for (auto const& entry : entries) {
            if (!entry.link)
                visit(path, entry.name);
        }
    }
}

std::filesystem::path join_client_path(std::filesystem::path base, std::string_view relative)
{
    return ClientNames().join(std::move(base), relative).path;
}

} // namespace platform
