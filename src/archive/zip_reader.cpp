#include "archive/zip_reader.h"

#include "archive/zip_library.h"
#include "core/state_files.h"
#include "platform/regular_file.h"
#include "platform/utf8.h"

// Included by its folder: minizip's own include folder also holds a "zip.h" that would hide
// libzip's.
#include <minizip/unzip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

constexpr char const* UNREADABLE_NAMES = "The archive's list of files can't be read.";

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
    // Every entry's name as stored, by index. The ZIP library gives names as C texts, with each NUL
    // in a stored name turned into a space, so a name cut or changed that way would pass for
    // another; the central directory's own bytes are read for them instead.
    std::vector<std::string> raw_names;
    ~Handle()
    {
        if (zip)
            library.discard(zip);
    }
};

namespace {

// An archive as minizip's file functions see it: the bytes of a download, or an open file read
// where asked (never by its name again, which someone may have swapped meanwhile).
struct NameSource {
    std::string_view bytes;
    int fd = -1;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
};

voidpf ZCALLBACK open_source(voidpf opaque, void const*, int)
{
    return opaque;
}

uLong ZCALLBACK read_source(voidpf, voidpf stream, void* into, uLong size)
{
    auto& source = *static_cast<NameSource*>(stream);
    auto const wanted = std::min<std::uint64_t>(size, source.size - std::min(source.position, source.size));
    std::uint64_t got = 0;
    if (source.fd < 0) {
        std::memcpy(into, source.bytes.data() + source.position, wanted);
        got = wanted;
    } else {
        while (got < wanted) {
            auto const n = ::pread(source.fd, static_cast<char*>(into) + got, wanted - got,
                static_cast<off_t>(source.position + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::uint64_t>(n);
        }
    }
    source.position += got;
    return static_cast<uLong>(got);
}

uLong ZCALLBACK write_source(voidpf, voidpf, void const*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK tell_source(voidpf, voidpf stream)
{
    return static_cast<NameSource*>(stream)->position;
}

long ZCALLBACK seek_source(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto& source = *static_cast<NameSource*>(stream);
    std::uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = source.position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = source.size;
    if (offset > source.size || base > source.size - offset)
        return -1;
    source.position = base + offset;
    return 0;
}

int ZCALLBACK close_source(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK no_error(voidpf, voidpf)
{
    return 0;
}

// The names of the central directory's entries, in its order (which is the ZIP library's order of
// indexes), exactly as stored.
std::optional<std::vector<std::string>> stored_names(NameSource source)
{
    zlib_filefunc64_def functions {};
    functions.zopen64_file = open_source;
    functions.zread_file = read_source;
    functions.zwrite_file = write_source;
    functions.ztell64_file = tell_source;
    functions.zseek64_file = seek_source;
    functions.zclose_file = close_source;
    functions.zerror_file = no_error;
    functions.opaque = &source;
    unzFile archive = ::unzOpen2_64("", &functions);
    if (!archive)
        return std::nullopt;
    std::vector<std::string> names;
    std::optional<std::vector<std::string>> result;
    int status = ::unzGoToFirstFile(archive);
    while (status == UNZ_OK) {
        unz_file_info64 info {};
        if (::unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        std::string name(info.size_filename + 1, '\0');
        if (::unzGetCurrentFileInfo64(archive, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0)
            != UNZ_OK)
            break;
        name.resize(info.size_filename);
        names.push_back(std::move(name));
        status = ::unzGoToNextFile(archive);
    }
    if (status == UNZ_END_OF_LIST_OF_FILE)
        result = std::move(names);
    ::unzClose(archive);
    return result;
}

} // namespace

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
    struct stat facts {};
    auto names = lib.get_num_entries(zip, 0) == 0 ? std::vector<std::string> {}
        : ::fstat(file->descriptor(), &facts) == 0
        ? stored_names({ {}, file->descriptor(), static_cast<std::uint64_t>(facts.st_size), 0 })
        : std::nullopt;
    if (!names)
        return std::unexpected(OpenError { OpenError::Stage::Archive, UNREADABLE_NAMES });
    handle->raw_names = std::move(*names);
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
    // An archive of no entries (which the ZIP library takes empty input for) has no names to read.
    auto names = lib.get_num_entries(zip, 0) == 0 ? std::vector<std::string> {} : stored_names({ bytes, -1, bytes.size(), 0 });
    if (!names)
        return std::unexpected(OpenError { OpenError::Stage::Archive, UNREADABLE_NAMES });
    handle->raw_names = std::move(*names);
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
    // Both readers of the central directory must agree on its entries.
    if (index >= m_handle->raw_names.size() || lib.get_num_entries(zip, 0) != static_cast<zip_int64_t>(m_handle->raw_names.size()))
        return std::unexpected(std::string(UNREADABLE_NAMES));
    info.raw_name = m_handle->raw_names[index];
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
