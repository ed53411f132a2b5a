/*
 * Finds the client by looking through the version folders under each known base folder and picking
 * the executable written last. `client_search` works out where to look, and its result serves both
 * the search and the message shown when nothing is found. The version text is read for the winner
 * alone, after the choice, and plays no part in it.
 */
#include "client/player_install.h"

#include "client/unicode_text.h"
#include "platform/file_names.h"
#include "platform/known_folders.h"
#include "platform/pe_version.h"
#include "platform/unicode_text.h"
#include "platform/utf16.h"

#include <algorithm>
#include <vector>

namespace client {

namespace {

std::vector<std::string> sorted_entry_names(std::filesystem::path const& root)
{
    std::vector<std::string> names;
    std::error_code error;
    // An empty root means the current folder, which an iterator on an empty path wouldn't open. A
    // folder that can't be opened gives an empty list.
    std::filesystem::directory_iterator entries(root.empty() ? std::filesystem::path(".") : root, error);
    // An error part-way through ends the listing; what was listed so far still counts.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error))
        names.push_back(entries->path().filename().native());
    // Directory order is unspecified; sorting makes the choice between equally new clients
    // repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::string version_text(std::u16string_view stored)
{
    std::string text = platform::utf16_to_utf8(stored);
    // NULs at the end of the stored text must go first, or they would shield white space before
    // them from the trim below.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    std::string replaced;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ',' && i + 1 < text.size() && text[i + 1] == ' ') {
            replaced += '.';
            ++i;
        } else {
            replaced += text[i];
        }
    }
    return std::string(platform::trim_white_space(replaced));
}

std::string file_version_text(std::filesystem::path const& exe)
{
    auto stored = platform::pe_file_version(exe);
    // A file without a readable version gives empty text, so it can still be reported as an
    // install.
    return stored ? version_text(*stored) : std::string();
}

ClientSearch client_search(platform::Environment const& environment)
{
    ClientSearch search;
    bool named = false;
    for (auto known : { platform::KnownFolder::LocalAppData, platform::KnownFolder::ProgramFilesX86 }) {
        // One variable that is set is enough: the prefix is then left out, and the not-installed
        // message names the folders instead.
        named = named || platform::known_folder_variable(known, environment).has_value();
        if (auto base = platform::known_folder(known, environment))
            search.folders.push_back(platform::join_client_path(*base, "Roblox\\Versions"));
    }
    if (!named)
        search.wine_prefix = platform::client_prefix(environment);
    return search;
}

std::optional<PlayerInstall> find_player_install(platform::Environment const& environment)
{
    struct Best {
        std::filesystem::path folder;
        std::filesystem::path exe;
        std::filesystem::file_time_type written;
    };
    std::optional<Best> best;
    for (auto const& root : client_search(environment).folders) {
        for (auto const& name : sorted_entry_names(root)) {
            auto const folder = root / name;
            auto const exe = platform::join_client_path(folder, CLIENT_EXE);
            std::error_code error;
            // Doubles as the test for the executable: stray files and folders without it give an
            // error and are passed over.
            auto const written = std::filesystem::last_write_time(exe, error);
            if (error)
                continue;
            // Strictly newer, so on equal times the earlier one stays: the first base folder wins,
            // then the first name in sorted order.
            if (!best || written > best->written)
                best = Best { folder, exe, written };
        }
    }
    if (!best)
        return std::nullopt;
    return PlayerInstall {
        best->folder,
        best->exe,
        path_text(best->folder.filename()),
        file_version_text(best->exe),
    };
}

} // namespace client
