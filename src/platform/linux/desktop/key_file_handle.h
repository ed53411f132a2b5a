#pragma once

#include <glib.h>

#include <memory>

// The owner of a key file GLib hands out, freed with it.
namespace platform {

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

} // namespace platform
