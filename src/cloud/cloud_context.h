#pragma once

#include "core/build_config.h"
#include "core/clock.h"
#include "platform/protected_storage.h"

#include <chrono>
#include <memory>
#include <string>

namespace cloud {

// What the cloud commands take from outside besides the data folder: where the service is when
// the user has set none, how requests reach it, where the sign-in is protected and what time it
// is. The start-up builds one for the running program; tests point it at a fake service, a test
// certificate, a key of their own and a stopped clock.
struct CloudContext {
    // The built-in service origin, used while "cloud.json" names none.
    std::string built_in_origin = core::SERVICE_ORIGIN;
    // Certificate authorities to trust instead of the system's (a PEM file); empty in the
    // released program, which never takes it from outside input.
    std::string ca_file;
    // From connecting until the whole body has been read.
    std::chrono::milliseconds request_limit = std::chrono::seconds(60);
    std::shared_ptr<platform::ProtectedStorage> storage = platform::user_protected_storage();
    core::Clock* clock = &core::system_clock();
};

} // namespace cloud
