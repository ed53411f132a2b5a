#include "archive/zip_writer.h"

#include <minizip/zip.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace archive {

// The archive being written, as minizip's file functions see it: bytes and a position, which
// minizip moves back to fill in each local header's sizes and checksum. Outside the anonymous
// namespace because the writer's state holds one.
struct ZipMemoryFile {
    std::string bytes;
    std::uint64_t position = 0;
    bool failed = false;
};

namespace {

voidpf ZCALLBACK open_memory(voidpf opaque, void const*, int)
{
    return opaque;
}

uLong ZCALLBACK read_memory(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto& file = *static_cast<ZipMemoryFile*>(stream);
    if (file.position >= file.bytes.size())
        return 0;
    auto const count = std::min<std::uint64_t>(size, file.bytes.size() - file.position);
    std::memcpy(buffer, file.bytes.data() + file.position, count);
    file.position += count;
    return static_cast<uLong>(count);
}

uLong ZCALLBACK write_memory(voidpf, voidpf stream, void const* buffer, uLong size)
{
    auto& file = *static_cast<ZipMemoryFile*>(stream);
    try {
        if (file.position + size > file.bytes.size())
            file.bytes.resize(file.position + size);
    } catch (std::bad_alloc const&) {
        file.failed = true;
        return 0;
    }
    std::memcpy(file.bytes.data() + file.position, buffer, size);
    file.position += size;
    return size;
}

ZPOS64_T ZCALLBACK tell_memory(voidpf, voidpf stream)
{
    return static_cast<ZipMemoryFile*>(stream)->position;
}

long ZCALLBACK seek_memory(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto& file = *static_cast<ZipMemoryFile*>(stream);
    std::uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = file.position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = file.bytes.size();
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    file.position = base + offset;
    return 0;
}

int ZCALLBACK close_memory(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK error_memory(voidpf, voidpf stream)
{
    return static_cast<ZipMemoryFile*>(stream)->failed ? 1 : 0;
}

std::string writer_error(int code, ZipMemoryFile const& file)
{
    if (file.failed)
        return "The archive does not fit in memory.";
    switch (code) {
    case ZIP_PARAMERROR:
        return "The archive writer was given an invalid entry.";
    case ZIP_BADZIPFILE:
        return "The archive writer produced a damaged archive.";
    case ZIP_INTERNALERROR:
        return "The archive writer failed internally.";
    default:
        return "The archive writer failed (error " + std::to_string(code) + ").";
    }
}

bool is_ascii(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// General-purpose bit 11: the name and comment are UTF-8.
constexpr uLong UTF8_NAME_FLAG = 1u << 11;

} // namespace

struct ZipWriter::State {
    ZipMemoryFile file;
    zlib_filefunc64_def functions {};
    zipFile zip = nullptr;
    bool broken = false;
};

ZipWriter::ZipWriter(std::uint64_t expected_size)
    : m_state(std::make_unique<State>())
{
    try {
        m_state->file.bytes.reserve(expected_size);
    } catch (std::exception const&) {
        // Only a hint: the archive grows as needed.
    }
    auto& functions = m_state->functions;
    functions.zopen64_file = open_memory;
    functions.zread_file = read_memory;
    functions.zwrite_file = write_memory;
    functions.ztell64_file = tell_memory;
    functions.zseek64_file = seek_memory;
    functions.zclose_file = close_memory;
    functions.zerror_file = error_memory;
    functions.opaque = &m_state->file;
    m_state->zip = zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &functions);
}

ZipWriter::~ZipWriter()
{
    if (m_state->zip)
        zipClose(m_state->zip, nullptr);
}

std::expected<void, std::string> ZipWriter::add(std::string_view name, std::string_view bytes, EntryOptions const& options)
{
    auto& state = *m_state;
    if (!state.zip || state.broken)
        return std::unexpected("The archive writer cannot take more entries.");
    if (name.empty() || name.find('\0') != std::string_view::npos || name.size() > 0xFFFF) {
        state.broken = true;
        return std::unexpected("The archive writer was given an invalid entry name.");
    }
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max() || options.level < 0 || options.level > 9) {
        state.broken = true;
        return std::unexpected(writer_error(ZIP_PARAMERROR, state.file));
    }

    zip_fileinfo info {};
    // minizip takes the date word in the upper half and the time word in the lower half.
    info.dosDate = (static_cast<uLong>(options.dos_date) << 16) | options.dos_time;
    info.external_fa = options.external_attributes;
    uLong const made_by = (static_cast<uLong>(options.made_by_host) << 8) | options.made_by_version;
    uLong const flags = is_ascii(name) ? 0 : UTF8_NAME_FLAG;
    std::string const name_text(name);
    int const method = options.level == 0 ? 0 : Z_DEFLATED;

    int result = zipOpenNewFileInZip4_64(state.zip, name_text.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
        method, options.level, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, made_by, flags, 0);
    if (result == ZIP_OK) {
        // minizip takes at most 4 GiB less one per call; the size was checked above.
        result = zipWriteInFileInZip(state.zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        int const closed = zipCloseFileInZip(state.zip);
        if (result == ZIP_OK)
            result = closed;
    }
    if (result != ZIP_OK || state.file.failed) {
        state.broken = true;
        return std::unexpected(writer_error(result, state.file));
    }
    return {};
}

std::expected<std::string, std::string> ZipWriter::finish()
{
    auto& state = *m_state;
    if (!state.zip || state.broken)
        return std::unexpected("The archive writer cannot finish a failed archive.");
    int const result = zipClose(state.zip, nullptr);
    state.zip = nullptr;
    if (result != ZIP_OK || state.file.failed)
        return std::unexpected(writer_error(result, state.file));
    return std::move(state.file.bytes);
}

std::uint64_t ZipWriter::size_bound(std::uint64_t entries, std::uint64_t bytes, std::uint64_t name_bytes)
{
    // zlib's own bound on what DEFLATE makes of incompressible data, per entry; each entry adds
    // a local header (30 bytes) and a central one (46), each with the name, and the end record
    // is 22 bytes.
    return bytes + (bytes >> 12) + (bytes >> 14) + (bytes >> 25) + entries * (13 + 76) + 2 * name_bytes + 22;
}

} // namespace archive
