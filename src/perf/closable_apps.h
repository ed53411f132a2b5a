#pragma once

#include "platform/process_list.h"

#include <cstdint>
#include <string>
#include <vector>

namespace perf {

// The executable names the user may ask to close during a game session: the processes of
// `user` whose names end in ".exe" in any case, less the system's own programs, the game client
// and this program; spelled as the process list gives them, sorted and made unique without
// regard to ASCII case (the first listed spelling stays). Any thread.
[[nodiscard]] std::vector<std::string> closable_apps(platform::ProcessList const&, std::uint32_t user);

} // namespace perf
