/*
 * Loads the zip library at run time and hands out its functions as a table of pointers. The first
 * call of zip() does the loading through load_zip, and later calls share that one result.
 */
#include "archive/zip_library.h"

#include "platform/loaded_library.h"

namespace archive {

std::expected<ZipLibrary, std::string> load_zip(char const* file)
{
    auto library = platform::LoadedLibrary::open(file);
    if (!library)
        return std::unexpected(library.error());
    ZipLibrary found;
    library->resolve("zip_fdopen", found.fdopen);
    library->resolve("zip_open_from_source", found.open_from_source);
    library->resolve("zip_source_buffer_create", found.source_buffer_create);
    library->resolve("zip_source_free", found.source_free);
    library->resolve("zip_discard", found.discard);
    library->resolve("zip_error_init", found.error_init);
    library->resolve("zip_error_init_with_code", found.error_init_with_code);
    library->resolve("zip_error_fini", found.error_fini);
    library->resolve("zip_error_strerror", found.error_strerror);
    library->resolve("zip_strerror", found.strerror);
    library->resolve("zip_get_num_entries", found.get_num_entries);
    library->resolve("zip_stat_init", found.stat_init);
    library->resolve("zip_stat_index", found.stat_index);
    library->resolve("zip_file_get_external_attributes", found.file_get_external_attributes);
    library->resolve("zip_fopen_index", found.fopen_index);
    library->resolve("zip_fread", found.fread);
    library->resolve("zip_fclose", found.fclose);
    library->resolve("zip_file_strerror", found.file_strerror);
    // The lookups above are not checked one by one; this single check after the last of them
    // decides, so a table that fails it is never returned.
    if (auto complete = library->complete(); !complete)
        return std::unexpected(complete.error());
    return found;
}

std::expected<ZipLibrary, std::string> const& zip()
{
    // Initialised once, even when threads race to the first call. A failure is kept too: later
    // calls return the same error without trying again until the program restarts.
    static auto const loaded = load_zip(ZIP_LIBRARY_FILE);
    return loaded;
}

} // namespace archive
