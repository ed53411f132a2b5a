#pragma once

#include <zip.h>

#include <expected>
#include <string>

namespace archive {

// The ZIP reading library's functions the program calls. It (with the crypto library it brings)
// is loaded when the first archive is opened, not before `main`: nothing the first frame draws
// reads an archive.
struct ZipLibrary {
    decltype(&::zip_fdopen) fdopen = nullptr;
    decltype(&::zip_open_from_source) open_from_source = nullptr;
    decltype(&::zip_source_buffer_create) source_buffer_create = nullptr;
    decltype(&::zip_source_free) source_free = nullptr;
    decltype(&::zip_discard) discard = nullptr;
    decltype(&::zip_error_init) error_init = nullptr;
    decltype(&::zip_error_init_with_code) error_init_with_code = nullptr;
    decltype(&::zip_error_fini) error_fini = nullptr;
    decltype(&::zip_error_strerror) error_strerror = nullptr;
    decltype(&::zip_strerror) strerror = nullptr;
    decltype(&::zip_get_num_entries) get_num_entries = nullptr;
    decltype(&::zip_stat_init) stat_init = nullptr;
    decltype(&::zip_stat_index) stat_index = nullptr;
    decltype(&::zip_file_get_external_attributes) file_get_external_attributes = nullptr;
    decltype(&::zip_fopen_index) fopen_index = nullptr;
    decltype(&::zip_fread) fread = nullptr;
    decltype(&::zip_fclose) fclose = nullptr;
    decltype(&::zip_file_strerror) file_strerror = nullptr;
};

// The library the headers were built against, by the name its ABI is installed under.
inline constexpr char const* ZIP_LIBRARY_FILE = "libzip.so.4";

// Loads `file` as the ZIP library and finds its functions; the error says what is missing.
[[nodiscard]] std::expected<ZipLibrary, std::string> load_zip(char const* file);

// The process's ZIP library, loaded on the first call from any thread; later calls return the
// first call's result.
[[nodiscard]] std::expected<ZipLibrary, std::string> const& zip();

} // namespace archive
