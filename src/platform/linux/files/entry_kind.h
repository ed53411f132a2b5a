#pragma once

#include "platform/files.h"

#include <sys/stat.h>

namespace platform {

// What a file's mode from stat says it is.
[[nodiscard]] inline EntryKind entry_kind_of(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    return EntryKind::Other;
}

} // namespace platform
