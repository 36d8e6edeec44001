#pragma once

#include "platform/Dialogs.h"

#include <string>
#include <vector>

namespace platform {

// Dialogs shown by the zenity program (GTK). zenity runs as a child process started from an argument
// vector, never through a shell, so nothing the user picks or types is ever interpreted: it comes back
// only as the path on zenity's standard output or as its exit status (0 = OK, anything else = cancel).
// zenity's standard input and error are /dev/null, so GTK's warnings stay out of the program's error
// stream.
class ZenityBackend : public DialogBackend {
public:
    // True when DISPLAY is set and non-empty and an executable "zenity" is on PATH.
    static bool available();

    std::string file_dialog(bool open, const std::vector<FileFilter>& filters,
                            const std::string& title) override;
    Answer message_box(const std::string& text, const std::string& caption,
                       Buttons buttons) override;

    // The argument vectors handed to zenity (argv[0] included).
    static std::vector<std::string> file_dialog_argv(bool open, const std::vector<FileFilter>& filters,
                                                     const std::string& title);
    static std::vector<std::string> message_box_argv(const std::string& text,
                                                     const std::string& caption, Buttons buttons);

private:
    // Runs argv, collects its standard output; returns the exit status, or -1 when it could not start
    // or did not exit normally.
    static int run(const std::vector<std::string>& argv, std::string& out);
};

}  // namespace platform
