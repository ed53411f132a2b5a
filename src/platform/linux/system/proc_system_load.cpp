#include "platform/system_load.h"

#include <charconv>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace {

std::string_view skip_blanks(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The unsigned numbers at the start of `text`, separated by blanks, up to the first non-number.
std::vector<std::uint64_t> leading_numbers(std::string_view text)
{
    std::vector<std::uint64_t> numbers;
    for (text = skip_blanks(text); !text.empty(); text = skip_blanks(text)) {
        std::uint64_t value = 0;
        auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc())
            break;
        numbers.push_back(value);
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    }
    return numbers;
}

class ProcSystemLoad final : public SystemLoad {
public:
    explicit ProcSystemLoad(std::filesystem::path root)
        : m_root(std::move(root))
    { }

    // The first line sums every processor: "cpu  user nice system idle iowait irq softirq steal
    // guest guest_nice" in clock ticks. Guest time is already counted in user and nice.
    std::optional<CpuTimes> cpu_times() const override
    {
        std::ifstream file(m_root / "stat");
        std::string line;
        if (!std::getline(file, line) || !line.starts_with("cpu "))
            return std::nullopt;
        auto const ticks = leading_numbers(std::string_view(line).substr(4));
        if (ticks.size() < 4)
            return std::nullopt;
        CpuTimes times;
        for (std::size_t i = 0; i < ticks.size() && i < 8; ++i)
            times.total += ticks[i];
        // Waiting for input or output is idle time: the processor could have run something else.
        times.idle = ticks[3] + (ticks.size() > 4 ? ticks[4] : 0);
        return times;
    }

    // "MemTotal:  16318304 kB"; kernels before 3.14 lack MemAvailable, whose nearest stand-in is
    // what is free plus the caches the kernel gives back on demand.
    std::optional<MemoryFigures> memory() const override
    {
        std::ifstream file(m_root / "meminfo");
        std::optional<std::uint64_t> total, available;
        std::uint64_t free_and_caches = 0;
        std::string line;
        while (std::getline(file, line)) {
            auto const colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string_view const key(line.data(), colon);
            auto const numbers = leading_numbers(std::string_view(line).substr(colon + 1));
            if (numbers.empty())
                continue;
            auto const bytes = numbers[0] * 1024;
            if (key == "MemTotal")
                total = bytes;
            else if (key == "MemAvailable")
                available = bytes;
            else if (key == "MemFree" || key == "Buffers" || key == "Cached")
                free_and_caches += bytes;
        }
        if (!total)
            return std::nullopt;
        return MemoryFigures { *total, available.value_or(free_and_caches) };
    }

private:
    std::filesystem::path m_root;
};

} // namespace

std::unique_ptr<SystemLoad> make_system_load(std::filesystem::path proc_root)
{
    return std::make_unique<ProcSystemLoad>(std::move(proc_root));
}

} // namespace platform
