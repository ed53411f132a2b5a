#include "archive/zip_reader.h"

#include "archive/zip_library.h"
#include "core/state_files.h"
#include "platform/regular_file.h"
#include "platform/utf8.h"

#include <array>
#include <fcntl.h>
#include <unistd.h>

namespace archive {

namespace {

// Code page 437's characters for the bytes 0x80 to 0xFF; the bytes below are ASCII.
constexpr std::array<char16_t, 128> CP437_HIGH {
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7', //
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5', //
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9', //
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192', //
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA', //
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB', //
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556', //
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510', //
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F', //
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567', //
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B', //
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580', //
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4', //
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229', //
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248', //
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0', //
};

constexpr std::uint32_t FILE_TYPE_MASK = 0xF000;
constexpr std::uint32_t LINK_TYPE = 0xA000;

} // namespace

bool is_link_mode(std::uint32_t mode)
{
    return (mode & FILE_TYPE_MASK) == LINK_TYPE;
}

std::string entry_name_text(std::string_view raw_name)
{
    if (platform::is_valid_utf8(raw_name))
        return std::string(raw_name);
    std::string text;
    text.reserve(raw_name.size() * 2);
    for (char byte : raw_name) {
        auto const value = static_cast<unsigned char>(byte);
        platform::append_utf8(text, value < 0x80 ? char32_t(value) : char32_t(CP437_HIGH[value - 0x80]));
    }
    return text;
}

struct ZipReader::Handle {
    ZipLibrary const& library;
    zip_t* zip = nullptr;
    ~Handle()
    {
        if (zip)
            library.discard(zip);
    }
};

namespace {

// The ZIP library, or the reason it cannot be used as an opening error.
std::expected<ZipLibrary const*, ZipReader::OpenError> library_to_open()
{
    auto const& library = zip();
    if (!library)
        return std::unexpected(ZipReader::OpenError { ZipReader::OpenError::Stage::Archive, library.error() });
    return &*library;
}

} // namespace

ZipReader::ZipReader(std::unique_ptr<Handle> handle)
    : m_handle(std::move(handle))
{
}

ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

std::expected<ZipReader, ZipReader::OpenError> ZipReader::open(std::filesystem::path const& path)
{
    auto const library = library_to_open();
    if (!library)
        return std::unexpected(library.error());
    auto const& lib = **library;
    // Opened as every file from outside is: a FIFO or a device under the name would otherwise hold
    // the caller until someone opened its other end, and libzip would then read whatever came.
    auto file = platform::RegularFile::open(path);
    if (!file)
        return std::unexpected(OpenError { OpenError::Stage::File, core::io_error_text(file.error()) });
    int const fd = ::fcntl(file->descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return std::unexpected(OpenError { OpenError::Stage::File, core::io_error_text({ errno, std::system_category() }) });
    int code = 0;
    zip_t* zip = lib.fdopen(fd, ZIP_RDONLY, &code);
    if (!zip) {
        ::close(fd);
        zip_error_t error;
        lib.error_init_with_code(&error, code);
        std::string message = lib.error_strerror(&error);
        lib.error_fini(&error);
        return std::unexpected(OpenError { OpenError::Stage::Archive, std::move(message) });
    }
    auto handle = std::make_unique<Handle>(lib);
    handle->zip = zip;
    return ZipReader(std::move(handle));
}

std::expected<ZipReader, ZipReader::OpenError> ZipReader::open_bytes(std::string_view bytes)
{
    auto const library = library_to_open();
    if (!library)
        return std::unexpected(library.error());
    auto const& lib = **library;
    auto archive_failure = [&lib](zip_error_t* error) {
        std::string message = lib.error_strerror(error);
        lib.error_fini(error);
        return std::unexpected(OpenError { OpenError::Stage::Archive, std::move(message) });
    };
    zip_error_t error;
    lib.error_init(&error);
    zip_source_t* source = lib.source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source)
        return archive_failure(&error);
    zip_t* zip = lib.open_from_source(source, ZIP_RDONLY, &error);
    if (!zip) {
        lib.source_free(source);
        return archive_failure(&error);
    }
    lib.error_fini(&error);
    auto handle = std::make_unique<Handle>(lib);
    handle->zip = zip;
    return ZipReader(std::move(handle));
}

std::uint64_t ZipReader::entry_count() const
{
    auto const count = m_handle->library.get_num_entries(m_handle->zip, 0);
    return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

std::expected<EntryInfo, std::string> ZipReader::entry(std::uint64_t index) const
{
    auto const& lib = m_handle->library;
    zip_t* zip = m_handle->zip;
    EntryInfo info;
    // The raw form: libzip would otherwise convert names by its own guess.
    char const* name = lib.get_name(zip, index, ZIP_FL_ENC_RAW);
    if (!name)
        return std::unexpected(lib.strerror(zip));
    info.raw_name = name;
    zip_stat_t stat;
    lib.stat_init(&stat);
    if (lib.stat_index(zip, index, 0, &stat) != 0)
        return std::unexpected(lib.strerror(zip));
    if (!(stat.valid & ZIP_STAT_SIZE))
        return std::unexpected("The archive does not give the size of " + entry_name_text(info.raw_name) + ".");
    info.declared_size = stat.size;
    zip_uint8_t host = 0;
    zip_uint32_t attributes = 0;
    if (lib.file_get_external_attributes(zip, index, 0, &host, &attributes) != 0)
        return std::unexpected(lib.strerror(zip));
    if (host == ZIP_OPSYS_UNIX)
        info.unix_mode = attributes >> 16;
    return info;
}

std::expected<std::string, ZipReader::ReadError> ZipReader::read(std::uint64_t index, std::uint64_t limit) const
{
    auto const& lib = m_handle->library;
    zip_t* zip = m_handle->zip;
    zip_file_t* file = lib.fopen_index(zip, index, 0);
    if (!file)
        return std::unexpected(ReadError { ReadError::Kind::Damaged, lib.strerror(zip) });
    zip_stat_t stat;
    lib.stat_init(&stat);
    bool const declared = lib.stat_index(zip, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE);
    std::string data;
    std::uint64_t filled = 0;
    // One byte past the limit tells data that goes on from data that ends there; reading on to
    // the end (a read of 0 bytes) is what makes libzip compare the checksum.
    std::uint64_t const wanted = limit + 1;
    std::uint64_t step = std::min<std::uint64_t>(wanted, 1 << 20);
    // The size the entry declares, and the byte that finds its end, serve the usual small entry in
    // one buffer of its own size rather than a zeroed megabyte; the size is not trusted, so the
    // buffer still grows while data comes.
    if (declared && stat.size < step)
        step = stat.size + 1;
    std::optional<ReadError> failure;
    for (;;) {
        if (filled == data.size()) {
            data.resize(std::min<std::uint64_t>(wanted, filled + step));
            step = std::min<std::uint64_t>(std::max<std::uint64_t>(step * 2, 64 << 10), 16 << 20);
        }
        auto const got = lib.fread(file, data.data() + filled, data.size() - filled);
        if (got < 0) {
            failure = ReadError { ReadError::Kind::Damaged, lib.file_strerror(file) };
            break;
        }
        if (got == 0)
            break;
        filled += static_cast<std::uint64_t>(got);
        if (filled > limit) {
            failure = ReadError { ReadError::Kind::Overflow, "" };
            break;
        }
    }
    lib.fclose(file);
    if (failure)
        return std::unexpected(std::move(*failure));
    // libzip checks the checksum at the end but not the length: data cut short with a matching
    // checksum would pass.
    if (!declared || stat.size != filled) {
        bool const more = declared && filled > stat.size;
        return std::unexpected(ReadError { ReadError::Kind::Damaged,
            std::string("An archive file is damaged: it holds ") + (more ? "more" : "less") + " data than it declares." });
    }
    data.resize(filled);
    return data;
}

} // namespace archive
