#include "cloud/cloud_load.h"
#include "cloud/cloud_undo.h"
#include "core/data_folder.h"
#include "mods/records_lock.h"
#include "platform/folder_tree.h"

#include "setup_fixture.h"

#include "support/lock_waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

class CloudModRecords : public test::SetupTest { };

// A load or an undo replaces the "mods" folder whole: while a change of the mod records is under
// way (here or in another copy of the program), it waits for it. The lock file itself stays where it
// is, the same file, through both.
TEST_F(CloudModRecords, LoadsAndUndosWaitWhileTheRecordsAreHeld)
{
    write_local_setup();
    for (bool const undo : { false, true }) {
        SCOPED_TRACE(undo ? "undo" : "load");
        auto const before = test::setup_items(data_folder());
        auto held = mods::hold_mod_records();
        ASSERT_TRUE(held) << held.error();
        auto const lock_file = platform::entry_facts(core::data_file("mod-records.lock"));
        ASSERT_TRUE(lock_file);

        std::atomic<bool> done { false };
        std::expected<std::string, std::string> result;
        std::thread other([&] {
            result = undo ? cloud::undo_cloud_load(steps())
                          : cloud::load_cloud_copy(test::build_raw_zip(test::good_copy_entries()), steps());
            done = true;
        });
        while (!done && test::lock_waits_of(::getpid()) == 0)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(test::setup_items(data_folder()), before) << "replaced while the records were held";
        held = std::unexpected(std::string("let go"));
        other.join();
        ASSERT_TRUE(result) << result.error();
        EXPECT_NE(test::setup_items(data_folder()), before);
        EXPECT_EQ(platform::entry_facts(core::data_file("mod-records.lock")), lock_file);
    }
}

} // namespace
