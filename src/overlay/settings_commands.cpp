#include "overlay/settings_commands.h"

#include "core/record_lock.h"
#include "core/record_rules.h"
#include "overlay/hotkey.h"
#include "overlay/values.h"

#include <string_view>

namespace overlay {

namespace {

constexpr std::int64_t TEST_SECONDS = 6;

bool blank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

} // namespace

std::expected<nlohmann::ordered_json, std::string> overlay_get()
{
    return core::overlay_json(core::load_overlay());
}

std::expected<nlohmann::ordered_json, std::string> overlay_set(shell::AppHandle& app, core::Overlay record)
{
    auto const lock = core::lock_record(core::OVERLAY_FILE);
    auto const old = core::load_overlay();
    if (blank(record.hotkey))
        record.hotkey = old.hotkey;
    // A record that a cloud copy could not carry, or too large to be read back, is refused before
    // the hotkey changes, so that nothing does. Saved crosshair pictures are what makes it grow.
    if (auto breach = core::overlay_change_breach(record, old))
        return std::unexpected(breach->message);
    if (auto fits = core::record_fits(core::overlay_record(), core::serialize_overlay(record)); !fits)
        return std::unexpected(fits.error() + " Remove a saved crosshair, or use a smaller picture.");
    if (record.hotkey != old.hotkey) {
        if (auto registered = register_overlay_hotkey(app.hotkeys(), record.hotkey); !registered) {
            // Registering first gave up the old hotkey; the program keeps it as long as it can.
            (void)register_overlay_hotkey(app.hotkeys(), old.hotkey);
            return std::unexpected(registered.error());
        }
    }
    // A failed write leaves a changed hotkey registered for this run; the next start registers
    // the stored one again.
    if (auto saved = core::save_overlay(record); !saved)
        return std::unexpected(saved.error());
    crosshair_enabled.store(record.enabled);
    emit_overlay_config(app, record);
    // A crosshair switched on while the game already runs shows at once, not at the next look.
    wake_overlay();
    return core::overlay_json(record);
}

std::expected<nlohmann::ordered_json, std::string> overlay_test(core::Clock const& clock)
{
    // The panel flag first: the overlay thread may see the new end before it, never a stale panel.
    preview_panel.store(false);
    preview_until.store(static_cast<std::int64_t>(clock.unix_now()) + TEST_SECONDS);
    wake_overlay();
    return nullptr;
}

void emit_overlay_config(shell::AppHandle& app, core::Overlay const& record)
{
    app.emit("overlay-config", core::serialize_overlay_compact(record));
}

} // namespace overlay
