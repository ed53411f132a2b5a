/*
 * Presents bytes in memory as a read-only FILE through fopencookie. stdio pulls data with
 * read_source, and fclose reaches close_source, which frees the heap-allocated Source. The bytes
 * are viewed, not copied, so they must outlive the stream.
 */
#include "platform/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace platform {

namespace {

struct Source {
    std::string_view bytes;
    std::function<void(std::uint64_t)> taken;
    std::size_t position = 0;
};

ssize_t read_source(void* cookie, char* into, std::size_t size)
{
    auto& source = *static_cast<Source*>(cookie);
    auto const count = std::min(size, source.bytes.size() - source.position);
    if (count == 0)
        return 0;
    std::memcpy(into, source.bytes.data() + source.position, count);
    source.position += count;
    // Reports the total handed to stdio, which may run ahead of what the reader has consumed
    // because stdio buffers.
    if (source.taken)
        source.taken(source.position);
    return static_cast<ssize_t>(count);
}

int close_source(void* cookie)
{
    delete static_cast<Source*>(cookie);
    return 0;
}

} // namespace

void StreamCloser::operator()(std::FILE* file) const
{
    std::fclose(file);
}

Stream open_memory_stream(std::string_view bytes, std::function<void(std::uint64_t so_far)> taken)
{
    auto* source = new (std::nothrow) Source { bytes, std::move(taken) };
    if (source == nullptr)
        return nullptr;
    cookie_io_functions_t const functions { read_source, nullptr, nullptr, close_source };
    Stream stream(fopencookie(source, "r", functions));
    // With no stream, close_source will never run, so the Source is freed here.
    if (!stream)
        delete source;
    return stream;
}

} // namespace platform
