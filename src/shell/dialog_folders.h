#pragma once

#include <map>
#include <string>
#include <vector>

// Where the open and save dialogs start: in the folder last used for the same kind of file during
// this run, else in the home folder (never the process's working folder, which means nothing to
// the player). Kept in memory only. Main thread only.
namespace shell {

// The kind of file a dialog asks for: "folder" for a folder, else the file types its filters
// offer, so that flags exported to a folder are looked for there again when they are imported.
[[nodiscard]] std::string dialog_kind(bool directory, std::vector<std::string> extensions);

class DialogFolders {
public:
    explicit DialogFolders(std::string home)
        : m_home(std::move(home))
    { }

    // The folder last used for `kind` while it still exists, else the home folder.
    [[nodiscard]] std::string start(std::string const& kind) const;
    // Remembers the folder that holds the chosen file or folder.
    void remember(std::string const& kind, std::string const& chosen);

private:
    std::string m_home;
    std::map<std::string, std::string> m_last;
};

} // namespace shell
