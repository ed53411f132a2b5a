/*
 * Walks from a PE file's headers to its section table, then through the resource directory tree to
 * the version resource, and from there through a tree of keyed blocks to one string. The first
 * half reads small pieces of the file on demand, and the second works on a copy of the resource in
 * memory. Every step yields an optional, so the first piece that is missing, too short or out of
 * bounds ends the search with no version. PeImage borrows the FileReader and blocks borrow the
 * resource bytes, so both owners must outlive what is taken from them.
 */
#include "platform/pe_version.h"
#include "platform/regular_file.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Version resources are a few kilobytes; anything far larger is not one.
constexpr std::uint32_t MAX_RESOURCE_SIZE = 1 << 20;
constexpr std::uint32_t RT_VERSION = 16;

// Reads exact pieces of the file: a piece that cannot be had in full counts as a failure, so
// callers may index up to the size they asked for without checking again.
class FileReader {
public:
    explicit FileReader(RegularFile file)
        : m_file(std::move(file))
    { }

    std::optional<Bytes> read(std::uint64_t offset, std::uint32_t size)
    {
        // The buffer is allocated before the file is asked, so the size must be bounded by the
        // caller. Here it comes from a constant, a 16-bit header field or a length checked against
        // MAX_RESOURCE_SIZE.
        Bytes bytes(size);
        auto got = m_file.read_at(offset, std::span<char>(reinterpret_cast<char*>(bytes.data()), bytes.size()));
        if (!got || *got != size)
            return std::nullopt;
        return bytes;
    }

private:
    RegularFile m_file;
};

// Reads a little-endian value byte by byte, so alignment and the host's byte order don't matter:
// bytes 09 04 give 0x0409.
std::optional<std::uint16_t> u16_at(std::span<std::uint8_t const> bytes, std::size_t offset)
{
    // The offset is compared first, because the subtraction is unsigned and would wrap to a huge
    // number for an offset past the end.
    if (offset > bytes.size() || bytes.size() - offset < 2)
        return std::nullopt;
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::optional<std::uint32_t> u32_at(std::span<std::uint8_t const> bytes, std::size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return std::nullopt;
    // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not
    // fit a signed int.
    return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8)
        | (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) | (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

struct Section {
    std::uint32_t virtual_address = 0;
    std::uint32_t virtual_size = 0;
    std::uint32_t raw_size = 0;
    std::uint32_t raw_offset = 0;
};

// Maps addresses of the loaded image (RVAs) back to places in the file by way of the section
// table, and looks up resources on top of that.
class PeImage {
public:
    static std::optional<PeImage> open(FileReader& file)
    {
        auto dos = file.read(0, 64);
        if (!dos || (*dos)[0] != 'M' || (*dos)[1] != 'Z')
            return std::nullopt;
        // The 64 bytes read above end exactly after this field (0x3C + 4), so the dereference
        // cannot hit an empty optional.
        std::uint32_t const pe_offset = *u32_at(*dos, 0x3C);
        auto headers = file.read(pe_offset, 24);
        if (!headers || (*headers)[0] != 'P' || (*headers)[1] != 'E' || (*headers)[2] != 0 || (*headers)[3] != 0)
            return std::nullopt;
        std::uint16_t const section_count = *u16_at(*headers, 6);
        std::uint16_t const optional_size = *u16_at(*headers, 20);
        // The 64-bit literal keeps the sum from wrapping when the header offset is close to 4 GiB.
        auto optional = file.read(pe_offset + 24ull, optional_size);
        if (!optional)
            return std::nullopt;
        auto magic = u16_at(*optional, 0);
        if (!magic || (*magic != 0x10B && *magic != 0x20B))
            return std::nullopt;
        // The magic tells 32-bit images (0x10B) from 64-bit ones (0x20B), whose wider fields push
        // the data directories 16 bytes further. The count of directories is the four bytes just
        // before them.
        std::size_t const directories = *magic == 0x10B ? 96 : 112;
        auto directory_count = u32_at(*optional, directories - 4);
        // The resource directory has index 2, so at least three entries must be present. At 8
        // bytes each it starts 16 bytes in, at 112 or 128.
        if (!directory_count || *directory_count <= 2)
            return std::nullopt;
        auto resource_rva = u32_at(*optional, directories + 2 * 8);
        auto resource_size = u32_at(*optional, directories + 2 * 8 + 4);
        if (!resource_rva || !resource_size || *resource_rva == 0 || *resource_size == 0)
            return std::nullopt;
        auto table = file.read(pe_offset + 24ull + optional_size, section_count * 40u);
        if (!table)
            return std::nullopt;
        PeImage image(file);
        image.m_resource_rva = *resource_rva;
        for (std::size_t i = 0; i < section_count; ++i) {
            std::span<std::uint8_t const> const entry(table->data() + i * 40, 40);
            // The order follows the fields of Section, not the order in the file, where the
            // virtual size (8) comes before the virtual address (12).
            image.m_sections.push_back(
                { *u32_at(entry, 12), *u32_at(entry, 8), *u32_at(entry, 16), *u32_at(entry, 20) });
        }
        return image;
    }

    // Returns exactly `size` bytes, or nothing unless the whole range lies inside one section; a
    // range that runs from one section into the next is refused.
    std::optional<Bytes> read_rva(std::uint32_t rva, std::uint32_t size)
    {
        if (size > MAX_RESOURCE_SIZE)
            return std::nullopt;
        for (auto const& section : m_sections) {
            std::uint64_t const start = section.virtual_address;
            // Either size may be the larger one: raw data is padded to the file's alignment, while
            // a section can also take more room in memory than in the file.
            std::uint64_t const span = std::max(section.virtual_size, section.raw_size);
            if (rva < start || rva + std::uint64_t(size) > start + span)
                continue;
            std::uint64_t const within = rva - start;
            // The part of a section past its raw data is zero-filled when the image is loaded.
            Bytes bytes(size, 0);
            if (within < section.raw_size) {
                // Only the part backed by the file is read. With a raw size of 0x200, a read of
                // 0x40 bytes at 0x1E0 within the section takes 0x20 from the file and leaves the
                // other 0x20 zero.
                auto const available
                    = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, section.raw_size - within));
                auto raw = m_file->read(section.raw_offset + within, available);
                if (!raw)
                    return std::nullopt;
                std::copy(raw->begin(), raw->end(), bytes.begin());
            }
            return bytes;
        }
        return std::nullopt;
    }

    // The data of the version resource: the first name under RT_VERSION, its first language.
    std::optional<Bytes> version_resource()
    {
        std::uint32_t directory = 0;
        // The tree has three levels: type, name, language. The high bit of an entry marks another
        // directory, so it must be set on the first two levels and clear on the third, which leads
        // to a data entry.
        for (int level = 0; level < 3; ++level) {
            auto entry = level == 0 ? find_entry(directory, RT_VERSION) : first_entry(directory);
            if (!entry)
                return std::nullopt;
            bool const is_directory = (*entry & 0x80000000u) != 0;
            if (is_directory != (level < 2))
                return std::nullopt;
            directory = *entry & 0x7FFFFFFFu;
        }
        // Directory offsets count from the start of the resources, but the address inside the data
        // entry is an RVA already, so nothing is added to it below.
        auto data_entry = read_rva_checked(m_resource_rva + std::uint64_t(directory), 16);
        if (!data_entry)
            return std::nullopt;
        return read_rva(*u32_at(*data_entry, 0), *u32_at(*data_entry, 4));
    }

private:
    explicit PeImage(FileReader& file)
        : m_file(&file)
    { }

    // Takes the sum of two 32-bit numbers in 64 bits and refuses one that no longer fits, where a
    // cast alone would wrap to an unrelated address.
    std::optional<Bytes> read_rva_checked(std::uint64_t rva, std::uint32_t size)
    {
        if (rva > UINT32_MAX)
            return std::nullopt;
        return read_rva(static_cast<std::uint32_t>(rva), size);
    }

    // Entries of a resource directory, as (name or ID, offset to data) pairs.
    std::optional<std::vector<std::pair<std::uint32_t, std::uint32_t>>> entries(std::uint32_t directory)
    {
        auto header = read_rva_checked(m_resource_rva + std::uint64_t(directory), 16);
        if (!header)
            return std::nullopt;
        // Named entries come first and are followed by those with an ID; both are 8 bytes long, so
        // one table holds them all.
        std::uint32_t const count = std::uint32_t(*u16_at(*header, 12)) + *u16_at(*header, 14);
        auto table = read_rva_checked(m_resource_rva + std::uint64_t(directory) + 16, count * 8);
        if (!table)
            return std::nullopt;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> result;
        for (std::size_t i = 0; i < count; ++i)
            result.emplace_back(*u32_at(*table, i * 8), *u32_at(*table, i * 8 + 4));
        return result;
    }

    std::optional<std::uint32_t> find_entry(std::uint32_t directory, std::uint32_t id)
    {
        auto list = entries(directory);
        if (!list)
            return std::nullopt;
        for (auto const& [name, offset] : *list)
            if (name == id)
                return offset;
        return std::nullopt;
    }

    std::optional<std::uint32_t> first_entry(std::uint32_t directory)
    {
        auto list = entries(directory);
        if (!list || list->empty())
            return std::nullopt;
        return list->front().second;
    }

    // Not owned: the reader given to `open` has to live as long as the image.
    FileReader* m_file;
    std::uint32_t m_resource_rva = 0;
    std::vector<Section> m_sections;
};

// One node of the version information tree: wLength, wValueLength, wType, a NUL-terminated
// UTF-16 key, padding to 32 bits, the value, padding, then the children up to wLength.
struct Block {
    std::u16string key;
    // Both spans point into the bytes given to `read_block`, while the key is a copy.
    std::span<std::uint8_t const> value;
    std::uint16_t value_length = 0;
    std::span<std::uint8_t const> children;
};

std::size_t align4(std::size_t offset)
{
    return (offset + 3) & ~std::size_t(3);
}

// `bytes` starts on a 32-bit boundary of the resource, so padding is relative to its start.
std::optional<Block> read_block(std::span<std::uint8_t const> bytes, std::size_t& length_out)
{
    auto length = u16_at(bytes, 0);
    auto value_length = u16_at(bytes, 2);
    auto type = u16_at(bytes, 4);
    if (!length || !value_length || !type || *length < 6 || *length > bytes.size())
        return std::nullopt;
    std::span<std::uint8_t const> const block = bytes.first(*length);
    Block result;
    result.value_length = *value_length;
    std::size_t offset = 6;
    while (true) {
        auto unit = u16_at(block, offset);
        if (!unit)
            return std::nullopt;
        offset += 2;
        if (*unit == 0)
            break;
        result.key += static_cast<char16_t>(*unit);
    }
    offset = std::min(align4(offset), block.size());
    // The length of a text value (type 1) counts UTF-16 units, that of a binary value bytes: 8
    // means 16 bytes for text. A length that overstates the value is cut at the block's end.
    std::size_t const value_bytes = *type == 1 ? std::size_t(*value_length) * 2 : *value_length;
    std::size_t const value_end = std::min(offset + value_bytes, block.size());
    result.value = block.subspan(offset, value_end - offset);
    std::size_t const children_start = std::min(align4(value_end), block.size());
    result.children = block.subspan(children_start);
    length_out = *length;
    return result;
}

// Ignores ASCII case only. The table key needs this, as files may write its hex digits in upper
// case while `hex4` makes lower case.
bool key_equals(std::u16string_view key, std::u16string_view wanted)
{
    if (key.size() != wanted.size())
        return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(key[i]) != lower(wanted[i]))
            return false;
    }
    return true;
}

// Returns the first block with this key among siblings. An unreadable block ends the search,
// because without its length the next one cannot be found.
std::optional<Block> child(std::span<std::uint8_t const> children, std::u16string_view key)
{
    std::size_t offset = 0;
    while (offset < children.size()) {
        std::size_t length = 0;
        auto block = read_block(children.subspan(offset), length);
        if (!block)
            return std::nullopt;
        if (key_equals(block->key, key))
            return block;
        // A block that was read is at least 6 bytes long, so the loop always moves forward.
        // Siblings start on 32-bit boundaries: after a block of 70 bytes at 0 the next is at 72.
        offset = align4(offset + length);
    }
    return std::nullopt;
}

std::u16string hex4(std::uint16_t value)
{
    constexpr char16_t digits[] = u"0123456789abcdef";
    std::u16string text;
    for (int shift = 12; shift >= 0; shift -= 4)
        text += digits[(value >> shift) & 0xF];
    return text;
}

std::optional<std::u16string> file_version_of(std::span<std::uint8_t const> info)
{
    std::size_t length = 0;
    auto root = read_block(info, length);
    if (!root)
        return std::nullopt;
    auto var_file_info = child(root->children, u"VarFileInfo");
    if (!var_file_info)
        return std::nullopt;
    auto translation = child(var_file_info->children, u"Translation");
    if (!translation || translation->value.size() < 4)
        return std::nullopt;
    // The first translation pair names the string table: language 0x0409 with code page 0x04B0
    // gives the key "040904b0".
    std::uint16_t const language = *u16_at(translation->value, 0);
    std::uint16_t const code_page = *u16_at(translation->value, 2);
    auto string_file_info = child(root->children, u"StringFileInfo");
    if (!string_file_info)
        return std::nullopt;
    auto table = child(string_file_info->children, hex4(language) + hex4(code_page));
    if (!table)
        return std::nullopt;
    auto version = child(table->children, u"FileVersion");
    if (!version || version->value.size() < 2)
        return std::nullopt;
    std::u16string text;
    // Takes whole units only, so an odd last byte is dropped.
    for (std::size_t i = 0; i + 1 < version->value.size(); i += 2)
        text += static_cast<char16_t>(*u16_at(version->value, i));
    return text;
}

} // namespace

std::optional<std::u16string> pe_file_version(std::filesystem::path const& file)
{
    try {
        // Only a regular file is read: a FIFO in the client's place must not hang the caller.
        auto opened = RegularFile::open(file);
        if (!opened)
            return std::nullopt;
        // Declared before the image, which keeps a pointer to it.
        FileReader reader(std::move(*opened));
        auto image = PeImage::open(reader);
        if (!image)
            return std::nullopt;
        auto resource = image->version_resource();
        if (!resource)
            return std::nullopt;
        return file_version_of(*resource);
    } catch (std::exception const&) {
        // A file too damaged to read (or an allocation that fails) has no version to report.
        return std::nullopt;
    }
}

} // namespace platform
