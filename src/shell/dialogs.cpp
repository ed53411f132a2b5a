/*
 * Turns a page's loosely typed options into a native GTK dialog and sends the choice back as JSON
 * text. open_file_dialog sets up the dialog and a DialogRun, shows it and returns; on_response
 * later gives the answer, then frees both. The run's kind ties the two ends together: it picks the
 * starting folder before the dialog opens and files the chosen folder after it closes.
 */
#include "shell/shell_state.h"

#include "shell/dialog_folders.h"

#include <nlohmann/json.hpp>

// Open and save dialogs (GtkFileChooserNative: the desktop portal's dialog where there is one).
// Shown modal to the calling window and answered when the user has chosen, without blocking.
// Each has a title and starts where the same kind of file was last chosen.
namespace shell::detail {

namespace {

// What one dialog must carry from open_file_dialog to its response. The state is held weakly, so
// an open dialog does not keep the shell alive.
struct DialogRun {
    Answer answer;
    bool multiple = false;
    std::weak_ptr<ShellState> state;
    std::string kind;
};

// Options come from the page, so a missing name, a wrong type or options that are no object all
// read as an empty string; flag_of reads them as false in the same way.
std::string text_of(core::json::Value const& options, std::string_view name)
{
    auto const* value = options.is_object() ? options.find(name) : nullptr;
    return value && value->is_string() ? value->as_string() : std::string {};
}

bool flag_of(core::json::Value const& options, std::string_view name)
{
    auto const* value = options.is_object() ? options.find(name) : nullptr;
    return value && value->is_bool() && value->as_bool();
}

// Flattens the extensions of all filters into one list, the raw material for dialog_kind.
// Malformed entries are skipped, as add_filters skips them, so the key matches what the dialog
// offers.
std::vector<std::string> extensions_of(core::json::Value const& options)
{
    std::vector<std::string> extensions;
    auto const* filters = options.is_object() ? options.find("filters") : nullptr;
    if (!filters || !filters->is_array())
        return extensions;
    for (auto const& entry : filters->as_array()) {
        auto const* listed = entry.is_object() ? entry.find("extensions") : nullptr;
        if (!listed || !listed->is_array())
            continue;
        for (auto const& extension : listed->as_array()) {
            if (extension.is_string())
                extensions.push_back(extension.as_string());
        }
    }
    return extensions;
}

void add_filters(GtkFileChooser* chooser, core::json::Value const& options)
{
    auto const* filters = options.is_object() ? options.find("filters") : nullptr;
    if (!filters || !filters->is_array())
        return;
    for (auto const& entry : filters->as_array()) {
        auto const* extensions = entry.is_object() ? entry.find("extensions") : nullptr;
        if (!extensions || !extensions->is_array())
            continue;
        // The new filter's reference is floating and the chooser takes it over, so nothing is
        // released here.
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, text_of(entry, "name").c_str());
        for (auto const& extension : extensions->as_array()) {
            if (!extension.is_string())
                continue;
            // "png" becomes "*.png", while "*" stays as it is: "*.*" would hide names without a
            // dot.
            auto pattern = extension.as_string() == "*" ? std::string("*") : "*." + extension.as_string();
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data)
{
    // Takes back the run that open_file_dialog released to the signal, so it is freed on every
    // path out.
    std::unique_ptr<DialogRun> run(static_cast<DialogRun*>(data));
    if (response == GTK_RESPONSE_ACCEPT) {
        // If the shell's state is gone, only the remembering is skipped; the answer is still sent.
        auto state = run->state.lock();
        char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (state && chosen)
            state->dialog_folders.remember(run->kind, chosen);
        g_free(chosen);
    }
    if (response != GTK_RESPONSE_ACCEPT) {
        // Cancelling is a success with the value null, not an error.
        run->answer(true, "null");
    } else if (run->multiple) {
        nlohmann::json paths = nlohmann::json::array();
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        for (GSList* item = files; item; item = item->next) {
            paths.push_back(static_cast<char*>(item->data));
            g_free(item->data);
        }
        g_slist_free(files);
        // File names on Linux may hold bytes that are not UTF-8. Strict dumping would throw on
        // them, here inside a GTK callback; replace puts U+FFFD in their place.
        run->answer(true, paths.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    } else {
        char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        run->answer(
            true, path ? nlohmann::json(path).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) : "null");
        g_free(path);
    }
    // A native dialog is not owned by its parent window; this drops the reference
    // gtk_file_chooser_native_new gave.
    g_object_unref(dialog);
}

} // namespace

void open_file_dialog(ShellState& state, WebWindow& window, core::json::Value const& options, bool save, Answer answer)
{
    // Saving overrides both "directory" and "multiple", so a save answers with one path or null.
    bool directory = !save && flag_of(options, "directory");
    auto action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                       : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
    auto title = text_of(options, "title");
    // The pages name every dialog; a caller that does not still gets a title saying what it does.
    if (title.empty())
        title = save ? "Save file" : (directory ? "Choose folder" : "Open file");
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), GTK_WINDOW(window.window), action, save ? "_Save" : "_Open", "_Cancel");
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    auto run = std::make_unique<DialogRun>();
    run->answer = std::move(answer);
    run->multiple = !save && flag_of(options, "multiple");
    run->state = state.weak_from_this();
    run->kind = dialog_kind(directory, extensions_of(options));
    // Looked up now, but the kind stays in the run because on_response files the new folder under
    // it.
    auto const start = state.dialog_folders.start(run->kind);
    gtk_file_chooser_set_select_multiple(chooser, run->multiple);
    if (save)
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, options);
    auto default_path = text_of(options, "defaultPath");
    // A path the page gives outright wins; a bare file name is put in the starting folder.
    if (default_path.empty() || !g_path_is_absolute(default_path.c_str()))
        gtk_file_chooser_set_current_folder(chooser, start.c_str());
    if (!default_path.empty()) {
        if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
        } else if (save) {
            char* folder = g_path_get_dirname(default_path.c_str());
            char* name = g_path_get_basename(default_path.c_str());
            // A bare "a.png" has the dirname ".", which is a directory too. Without the absolute
            // check the process's working folder would replace the start folder set above.
            // "/tmp/a.png" passes and gives folder "/tmp" and name "a.png".
            if (g_file_test(folder, G_FILE_TEST_IS_DIR) && g_path_is_absolute(default_path.c_str()))
                gtk_file_chooser_set_current_folder(chooser, folder);
            // A file to be saved need not exist yet, so its name is set as text rather than
            // selected by path.
            gtk_file_chooser_set_current_name(chooser, name);
            g_free(folder);
            g_free(name);
        } else {
            gtk_file_chooser_set_filename(chooser, default_path.c_str());
        }
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // From here the run belongs to on_response.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), run.release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

} // namespace shell::detail
