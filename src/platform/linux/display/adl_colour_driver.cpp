#include "platform/colour_driver.h"
#include "platform/linux/display/randr_output_colours.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// The display colour controls: the graphics vendor's display library, opened at run time when the
// driver installed it, beside the display server's outputs (randr_output_colours). The library's
// declarations are our own, written for the library's Linux build: its records there differ in
// size from other systems' (the adapter record carries X screen fields instead of the driver
// path fields), so the offsets below are those of the Linux layout.
namespace platform {

namespace {

constexpr char const* LIBRARY = "libatiadlxx.so";

using Context = void*;
using Allocate = void* (*)(int);
using ControlCreate = int (*)(Allocate, int connected_only, Context*);
using ControlDestroy = int (*)(Context);
using AdapterCount = int (*)(Context, int* count);
using AdapterInfoGet = int (*)(Context, void* records, int bytes);
using DisplayInfoGet = int (*)(Context, int adapter, int* count, void** records, int force_detect);
using ColourGet = int (*)(
    Context, int adapter, int display, int type, int* current, int* standard, int* min, int* max, int* step);
using ColourSet = int (*)(Context, int adapter, int display, int type, int value);

constexpr int OK = 0;

// The adapter record: size, adapter index, UDID[256], bus, device, function, vendor,
// adapter name[256], display name[256], present, X screen number, driver index, X screen
// configuration name[256].
constexpr std::size_t ADAPTER_RECORD_BYTES = 1060;
constexpr std::size_t ADAPTER_INDEX_AT = 4;

// The display record: the display id (logical index first, then physical index and the two
// adapter indexes), controller index, name[256], manufacturer[256], type, output type,
// connector, info mask, info value.
constexpr std::size_t DISPLAY_RECORD_BYTES = 552;
constexpr std::size_t DISPLAY_INDEX_AT = 0;
constexpr std::size_t DISPLAY_INFO_VALUE_AT = 548;
constexpr std::int32_t DISPLAY_CONNECTED = 1 << 0;
constexpr std::int32_t DISPLAY_MAPPED = 1 << 1;

void* allocate(int bytes)
{
    return std::malloc(bytes > 0 ? static_cast<std::size_t>(bytes) : 1);
}

std::int32_t read_int(unsigned char const* record, std::size_t at)
{
    std::int32_t value;
    std::memcpy(&value, record + at, sizeof value);
    return value;
}

template<class Function>
Function resolve(void* module, char const* name)
{
    return reinterpret_cast<Function>(::dlsym(module, name));
}

class AdlSession final : public ColourSession {
public:
    AdlSession(void* module, Context context, ControlDestroy destroy)
        : m_context(context)
        , m_destroy(destroy)
        , m_get(resolve<ColourGet>(module, "ADL2_Display_Color_Get"))
        , m_set(resolve<ColourSet>(module, "ADL2_Display_Color_Set"))
    {
    }
    AdlSession(AdlSession const&) = delete;
    AdlSession& operator=(AdlSession const&) = delete;
    ~AdlSession() override
    {
        if (m_destroy)
            m_destroy(m_context);
    }

    void list_displays(void* module)
    {
        auto const count_adapters = resolve<AdapterCount>(module, "ADL2_Adapter_NumberOfAdapters_Get");
        auto const adapter_info = resolve<AdapterInfoGet>(module, "ADL2_Adapter_AdapterInfo_Get");
        auto const display_info = resolve<DisplayInfoGet>(module, "ADL2_Display_DisplayInfo_Get");
        int adapters = 0;
        if (count_adapters(m_context, &adapters) != OK || adapters < 1)
            return;
        std::vector<unsigned char> records(static_cast<std::size_t>(adapters) * ADAPTER_RECORD_BYTES, 0);
        if (adapter_info(m_context, records.data(), static_cast<int>(records.size())) != OK)
            return;
        for (int a = 0; a < adapters; ++a) {
            auto const adapter = read_int(records.data() + std::size_t(a) * ADAPTER_RECORD_BYTES, ADAPTER_INDEX_AT);
            int count = 0;
            void* found = nullptr;
            if (display_info(m_context, adapter, &count, &found, 0) != OK || !found)
                continue;
            auto const* entries = static_cast<unsigned char const*>(found);
            for (int d = 0; d < count; ++d) {
                auto const* entry = entries + std::size_t(d) * DISPLAY_RECORD_BYTES;
                auto const value = read_int(entry, DISPLAY_INFO_VALUE_AT);
                if ((value & DISPLAY_CONNECTED) == 0 || (value & DISPLAY_MAPPED) == 0)
                    continue;
                ColourDisplay const pair { adapter, read_int(entry, DISPLAY_INDEX_AT) };
                if (std::find(m_displays.begin(), m_displays.end(), pair) == m_displays.end())
                    m_displays.push_back(pair);
            }
            std::free(found);
        }
    }

    std::vector<ColourDisplay> const& displays() const override { return m_displays; }

    std::optional<ColourRange> get(ColourType type, ColourDisplay display) override
    {
        if (!m_get)
            return std::nullopt;
        int current = 0, standard = 0, min = 0, max = 0, step = 0;
        if (m_get(m_context, display.adapter, display.display, static_cast<int>(type), &current, &standard, &min, &max,
                &step)
            != OK)
            return std::nullopt;
        return ColourRange { current, standard, min, max };
    }

    void set(ColourType type, ColourDisplay display, std::int32_t value) override
    {
        if (m_set)
            (void)m_set(m_context, display.adapter, display.display, static_cast<int>(type), value);
    }

private:
    Context m_context;
    ControlDestroy m_destroy;
    ColourGet m_get;
    ColourSet m_set;
    std::vector<ColourDisplay> m_displays;
};

class SystemColourDriver final : public ColourDriver {
public:
    std::unique_ptr<ColourSession> open() const override
    {
        // The module stays loaded for the rest of the process once found; only the driver's
        // context is made and ended per operation.
        void* module = ::dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!module)
            return nullptr;
        auto const create = resolve<ControlCreate>(module, "ADL2_Main_Control_Create");
        Context context = nullptr;
        if (!create || create(allocate, 1, &context) != OK)
            return nullptr;
        auto session = std::make_unique<AdlSession>(
            module, context, resolve<ControlDestroy>(module, "ADL2_Main_Control_Destroy"));
        if (!resolve<AdapterCount>(module, "ADL2_Adapter_NumberOfAdapters_Get")
            || !resolve<AdapterInfoGet>(module, "ADL2_Adapter_AdapterInfo_Get")
            || !resolve<DisplayInfoGet>(module, "ADL2_Display_DisplayInfo_Get"))
            return nullptr;
        session->list_displays(module);
        return session;
    }

    std::unique_ptr<OutputColourSession> open_outputs() const override { return randr_output_colours(); }
};

} // namespace

ColourDriver const& system_colour_driver()
{
    static SystemColourDriver const driver;
    return driver;
}

} // namespace platform
