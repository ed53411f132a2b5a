/*
 * Writes the stored flags to a chosen file, or checks such a file in full before its flags replace
 * the stored ones.
 */
#include "perf/flag_sets.h"

#include "core/chosen_file.h"
#include "core/error_text.h"
#include "core/json_read.h"
#include "core/records.h"
#include "perf/client_files.h"
#include "perf/flag_file.h"
#include "platform/utf8.h"

namespace perf {

CommandResult perf_export(std::filesystem::path const& path)
{
    return null_reply(core::write_chosen_file(path, flag_file_text(core::load_perf().flags)));
}

CommandResult perf_import(std::filesystem::path const& path, platform::Environment const& environment)
{
    auto text = read_outside_file(path);
    if (!text)
        return std::unexpected(core::io_error_text(text.error()));
    if (!platform::is_valid_utf8(*text))
        return std::unexpected("That file isn't UTF-8 text.");
    auto value = core::json::parse_strict(*text);
    if (!value || !value->is_object())
        return std::unexpected("That file isn't a flags JSON object.");
    auto const flags = flags_from_object(value->as_object());
    // An error here can also come from rewriting the client's file, after the new flags were
    // saved.
    if (auto replaced = perf_replace_flags(flags, environment); !replaced)
        return std::unexpected(replaced.error());
    // Counts distinct names: a file that gives one name twice and nothing else reports 1.
    return flags.size();
}

} // namespace perf
