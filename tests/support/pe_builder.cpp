/*
 * Builds in memory a small 64-bit PE file that has no code and, on request, a version resource.
 * The resource grows from the inside out: `block` wraps strings into tables and tables into the
 * version block, `resource_section` puts the directory levels in front, and `build_pe` adds the
 * headers and pads the section. Numbers are written low byte first, whatever the machine.
 */
#include "support/pe_builder.h"

namespace test {

namespace {

using Bytes = std::string;

// Overwrites bytes that must already exist; the append functions are the ones that grow the text.
void put16(Bytes& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void put32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void append16(Bytes& bytes, std::uint16_t value)
{
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8);
}

void append_text(Bytes& bytes, std::u16string const& text)
{
    for (char16_t unit : text)
        append16(bytes, unit);
}

void pad4(Bytes& bytes)
{
    while (bytes.size() % 4)
        bytes += '\0';
}

// wLength, wValueLength, wType, key with its NUL, padding, value, padding, children.
Bytes block(std::u16string const& key, Bytes const& value, std::uint16_t value_length, std::uint16_t type,
    std::vector<Bytes> const& children)
{
    // The six header bytes are filled in last, when the length is known. That length includes the
    // children but not the padding after the block, which the parent adds. For "Translation" with
    // one pair: 6 + 22 + 2 = 30, padded to 32, plus 4 is 36. The field has 16 bits, so a block
    // must stay below 65536 bytes.
    Bytes bytes(6, '\0');
    append_text(bytes, key);
    append16(bytes, 0);
    pad4(bytes);
    bytes += value;
    for (std::size_t i = 0; i < children.size(); ++i) {
        pad4(bytes);
        bytes += children[i];
    }
    put16(bytes, 0, static_cast<std::uint16_t>(bytes.size()));
    put16(bytes, 2, value_length);
    put16(bytes, 4, type);
    return bytes;
}

Bytes version_info(VersionResource const& resource)
{
    std::vector<Bytes> tables;
    for (auto const& table : resource.tables) {
        std::vector<Bytes> strings;
        for (auto const& [name, text] : table.strings) {
            Bytes value;
            append_text(value, text);
            // A text's length is given in UTF-16 units, while the translation's below is in bytes.
            // No NUL is added to the text; one that is wanted must be part of it.
            strings.push_back(block(name, value, static_cast<std::uint16_t>(text.size()), 1, {}));
        }
        tables.push_back(block(table.block, {}, 0, 1, strings));
    }
    Bytes translation;
    for (auto const& [language, code_page] : resource.translations) {
        append16(translation, language);
        append16(translation, code_page);
    }
    std::vector<Bytes> children;
    children.push_back(block(u"StringFileInfo", {}, 0, 1, tables));
    if (!resource.translations.empty()) {
        auto var = block(u"Translation", translation, static_cast<std::uint16_t>(translation.size()), 0, {});
        children.push_back(block(u"VarFileInfo", {}, 0, 1, { var }));
    }
    // Apart from the signature and the structure version the fixed part stays zero, so the file's
    // version stands only in the strings.
    Bytes fixed(52, '\0');
    put32(fixed, 0, 0xFEEF04BD);
    put32(fixed, 4, 0x00010000);
    return block(u"VS_VERSION_INFO", fixed, 52, 0, children);
}

constexpr std::uint32_t FILE_ALIGNMENT = 0x200;
constexpr std::uint32_t SECTION_RVA = 0x1000;

// Three directory levels (type, name, language), each with one ID entry, then the data entry.
Bytes resource_section(Bytes const& data)
{
    // Three directories of 24 bytes (a 16-byte header and one 8-byte entry) and a data entry of 16
    // make 88; the data follows at once.
    Bytes section(88, '\0');
    auto directory = [&](std::size_t at, std::uint32_t id, std::uint32_t target) {
        put16(section, at + 14, 1);
        put32(section, at + 16, id);
        put32(section, at + 20, target);
    };
    // The high bit says that the target is another directory, at that offset in the section;
    // without it, as with 72 below, the target is the data entry.
    directory(0, 16, 0x80000000u | 24);
    directory(24, 1, 0x80000000u | 48);
    directory(48, 0x0409, 72);
    // The data entry wants an address in the loaded image rather than an offset in the section:
    // 0x1000 + 88 = 0x1058.
    put32(section, 72, SECTION_RVA + 88);
    put32(section, 76, static_cast<std::uint32_t>(data.size()));
    section += data;
    return section;
}

} // namespace

std::string build_pe(std::optional<VersionResource> const& resource)
{
    Bytes section = resource ? resource_section(version_info(*resource)) : Bytes();
    // Rounds up to whole file blocks: 0 stays 0, 1 gives 0x200 and 0x201 gives 0x400.
    std::uint32_t const raw_size
        = static_cast<std::uint32_t>((section.size() + FILE_ALIGNMENT - 1) / FILE_ALIGNMENT * FILE_ALIGNMENT);
    // The headers fit in one block: the optional header starts at 0x58, the section header at
    // 0x148, and that ends at 0x170.
    Bytes file(FILE_ALIGNMENT, '\0');
    file[0] = 'M';
    file[1] = 'Z';
    put32(file, 0x3C, 0x40);
    std::size_t const pe = 0x40;
    file[pe] = 'P';
    file[pe + 1] = 'E';
    put16(file, pe + 4, 0x8664);
    put16(file, pe + 6, resource ? 1 : 0);
    put16(file, pe + 20, 240);
    put16(file, pe + 22, 0x22);
    std::size_t const optional = pe + 24;
    put16(file, optional, 0x20B);
    put32(file, optional + 32, 0x1000);
    put32(file, optional + 36, FILE_ALIGNMENT);
    put32(file, optional + 56, SECTION_RVA + 0x1000);
    put32(file, optional + 60, FILE_ALIGNMENT);
    put16(file, optional + 68, 2);
    put32(file, optional + 108, 16);
    if (resource) {
        // The resource directory is the third of the 8-byte entries that start at 112, hence the
        // 16.
        put32(file, optional + 112 + 16, SECTION_RVA);
        put32(file, optional + 112 + 20, static_cast<std::uint32_t>(section.size()));
        std::size_t const header = optional + 240;
        // The explicit length keeps the NUL in the name, and replacing six bytes with six leaves
        // every later offset in place.
        file.replace(header, 6, ".rsrc\0", 6);
        put32(file, header + 8, static_cast<std::uint32_t>(section.size()));
        put32(file, header + 12, SECTION_RVA);
        put32(file, header + 16, raw_size);
        put32(file, header + 20, FILE_ALIGNMENT);
        put32(file, header + 36, 0x40000040);
        // The padded size must equal the raw size written in the header, and the section starts
        // where the header block ends.
        section.resize(raw_size, '\0');
        file += section;
    }
    return file;
}

std::string build_pe_with_file_version(std::u16string const& file_version)
{
    // The company name brings its own closing NUL; the file version goes in just as given, so the
    // caller decides whether it has one.
    return build_pe(VersionResource {
        { { 0x0409, 0x04B0 } },
        { { u"040904b0",
            { { u"CompanyName", std::u16string(u"Roblox Corporation") + u'\0' }, { u"FileVersion", file_version } } } },
    });
}

} // namespace test
