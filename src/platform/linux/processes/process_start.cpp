/*
 * Starts a program detached from this one, sending Windows executables through Wine and running
 * others directly. The choice rests on the file's first bytes; start() then fills one spawn
 * description with program, arguments, folder, priority and streams and hands it on. The obstacle
 * check repeats the Wine test without starting anything, and both report a missing Wine through
 * the same error.
 */
#include "platform/process_start.h"

#include "platform/linux/processes/spawn.h"
#include "platform/regular_file.h"

#include <array>

namespace platform {

namespace {

// A file that cannot be opened or is shorter than two bytes counts as not Windows, so start() goes
// on to run it directly.
bool is_pe_file(std::filesystem::path const& program)
{
    auto file = RegularFile::open(program);
    if (!file)
        return false;
    std::array<char, 2> magic {};
    auto got = file->read_at(0, magic);
    return got && *got == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

// Windows' above-normal and high priority classes, in nice values.
int nice_value(PriorityClass priority)
{
    // A lower nice value means a higher priority, hence the negative numbers.
    switch (priority) {
    case PriorityClass::Normal:
        return 0;
    case PriorityClass::AboveNormal:
        return -5;
    case PriorityClass::High:
        return -10;
    }
    return 0;
}

// The category has a single error, so the message ignores the number.
class WineCategory final : public std::error_category {
public:
    char const* name() const noexcept override { return "wine"; }
    std::string message(int) const override
    {
        return "Wine was not found (the game client is a Windows program and runs through Wine). Install "
               "Wine, or put it on the PATH, and try again";
    }
};

class LinuxProcessStarter final : public ProcessStarter {
public:
    std::expected<void, std::error_code> start(StartRequest const& request) override
    {
        // The child changes its folder before it runs the program, so a relative program path
        // would be looked up from the wrong place.
        std::error_code absolute_error;
        auto const program = std::filesystem::absolute(request.program, absolute_error);
        if (absolute_error)
            return std::unexpected(absolute_error);
        // The argument list starts empty because its first word depends on the branch below.
        detail::Spawn spawn { program, {}, request.working_folder, nice_value(request.priority), request.streams };
        if (is_pe_file(program)) {
            auto wine = detail::find_on_path("wine");
            if (!wine)
                return std::unexpected(wine_not_found());
            // Wine becomes the program to run and the Windows file its first argument: the words
            // are "wine", "/games/client.exe" and then the optional argument. A native program has
            // its own path as the first word.
            spawn.program = *wine;
            spawn.argv.push_back("wine");
        }
        spawn.argv.push_back(program.string());
        if (request.argument)
            spawn.argv.push_back(*request.argument);
        return detail::spawn_detached(spawn);
    }

    std::optional<std::error_code> start_obstacle(std::filesystem::path const& program) const override
    {
        if (is_pe_file(program) && !detail::find_on_path("wine"))
            return wine_not_found();
        return std::nullopt;
    }
};

} // namespace

std::error_code wine_not_found()
{
    // An error_code keeps a pointer to its category, and categories compare by address, so one
    // static object must serve all callers.
    static WineCategory const category;
    // The value must not be 0, or the error would test as no error.
    return std::error_code(1, category);
}

ProcessStarter& system_process_starter()
{
    static LinuxProcessStarter starter;
    return starter;
}

} // namespace platform
