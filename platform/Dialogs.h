#pragma once

#include <string>
#include <vector>

// The program's desktop calls on Linux: start-up hooks, modal file dialogs and message boxes.
// Dialogs go to a DialogBackend: zenity when a display and zenity are available, otherwise a prompt
// on standard error answered on standard input (standard output carries the program's own lines).
// Both are modal: input that reached the program's window while one was open is dropped when it
// closes (ModalInput.h; once the window has set its display).
namespace platform {

// Linux needs nothing of either: no control library to register, no dialog framework to start.
void init_common_controls();
bool init_dialog_framework(int argc, char** argv);

enum class Buttons { OK, OK_CANCEL };
enum class Answer { OK, CANCEL };

Answer message_box(const std::string& text, const std::string& caption, Buttons buttons);

struct FileFilter {
    std::string name;                   // shown to the user, e.g. "obj files (*.obj)"
    std::vector<std::string> patterns;  // shell globs, e.g. "*.obj"; "*.*" stands for every file
};

// Reads a filter text of the form "name|pat;pat|name|pat||": entries end at the first empty name or at
// the end of the text; empty patterns are dropped, and so is an entry left without any.
std::vector<FileFilter> parse_filter(const std::string& filter_text);

// Modal open (open=true: only an existing regular file is accepted) or save (asks before overwriting an
// existing file) dialog. title empty = the back end's default title. Returns the absolute path, or ""
// when cancelled. Never changes the working directory. The first filter entry is preselected.
std::string run_file_dialog(bool open, const std::string& filter_text, const std::string& title);

// One way of showing dialogs. file_dialog returns what the user chose (may be relative, may not exist)
// or "" for cancel; run_file_dialog makes it absolute and checks it.
class DialogBackend {
public:
    virtual ~DialogBackend() = default;
    virtual std::string file_dialog(bool open, const std::vector<FileFilter>& filters,
                                    const std::string& title) = 0;
    virtual Answer message_box(const std::string& text, const std::string& caption,
                               Buttons buttons) = 0;
};

// For tests: every dialog goes to backend from now on (not owned). nullptr restores the default choice,
// made afresh at each dialog from DISPLAY and PATH.
void set_dialog_backend(DialogBackend* backend);

// The back end a dialog goes to right now.
DialogBackend& dialog_backend();

}  // namespace platform
