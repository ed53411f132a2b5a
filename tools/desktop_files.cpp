// The files an install gives the desktop: the program's mark as icons of the "hicolor" theme,
// drawn at build time by the same code as the window icon, and the application menu's entry,
// written at install time when the installed program's path is known.
//
//   desktop_files icons <folder>                  <folder>/hicolor/<n>x<n>/apps/<id>.png
//   desktop_files menu-entry <program> <folder>   <folder>/<id>.desktop; prints the file's path
#include "core/state_files.h"
#include "manifest/app_config.h"
#include "platform/linux/desktop/desktop_entry_text.h"
#include "shell/program_mark.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

int write_icons(std::filesystem::path const& folder, std::string const& name)
{
    for (int size : { 48, 128, 256 }) {
        auto const square = std::to_string(size) + "x" + std::to_string(size);
        auto const file = folder / "hicolor" / square / "apps" / (name + ".png");
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        cairo_surface_t* mark = shell::draw_program_mark(size);
        auto const status = cairo_surface_write_to_png(mark, file.c_str());
        cairo_surface_destroy(mark);
        if (status != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "desktop_files: cannot write %s: %s\n", file.c_str(), cairo_status_to_string(status));
            return 1;
        }
    }
    return 0;
}

int write_menu_entry(std::filesystem::path const& program, std::filesystem::path const& folder, manifest::Identity const& identity)
{
    if (!program.is_absolute() || !platform::detail::fits_desktop_entry(program.string())) {
        std::fprintf(stderr, "desktop_files: the path %s cannot be written into a desktop entry\n", program.c_str());
        return 1;
    }
    auto const file = folder / (identity.identifier + ".desktop");
    std::string const entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name="
        + platform::detail::entry_value(identity.product_name) + "\nComment=" + platform::detail::entry_value(identity.description)
        + "\nExec=" + platform::detail::entry_value(platform::detail::exec_argument(program.string())) + "\nIcon=" + identity.identifier
        // The shell gives the main window the product name as its class.
        + "\nTerminal=false\nCategories=Game;\nStartupWMClass=" + platform::detail::entry_value(identity.product_name) + "\n";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (auto written = core::replace_file(platform::tree_path_of(file), entry, core::unchecked_file()); !written) {
        std::fprintf(stderr, "desktop_files: cannot write %s: %s\n", file.c_str(), written.error().c_str());
        return 1;
    }
    std::printf("%s", file.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    auto const config = manifest::build_app_context();
    std::string const mode = argc > 1 ? argv[1] : "";
    if (mode == "icons" && argc == 3)
        return write_icons(argv[2], config.identity.identifier);
    if (mode == "menu-entry" && argc == 4)
        return write_menu_entry(argv[2], argv[3], config.identity);
    std::fprintf(stderr, "usage: desktop_files icons <folder> | menu-entry <program> <folder>\n");
    return 2;
}
