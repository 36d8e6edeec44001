#pragma once

#include "platform/Dialogs.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace platform {

// Dialogs as prompts on a text stream (standard error by default) answered line by line from a file
// descriptor (standard input by default); used when there is no display or no zenity. End of input or
// an empty line cancels. OK-only message boxes just print their text and wait for nothing.
// Input is read one byte at a time, so nothing past the answer's line is consumed.
class TerminalBackend : public DialogBackend {
public:
    explicit TerminalBackend(int in_fd = 0);
    TerminalBackend(int in_fd, std::ostream& out);

    std::string file_dialog(bool open, const std::vector<FileFilter>& filters,
                            const std::string& title) override;
    Answer message_box(const std::string& text, const std::string& caption,
                       Buttons buttons) override;

private:
    // One line without its line end ('\r' dropped too); false at end of input before any byte.
    bool read_line(std::string& line);
    static bool is_yes(const std::string& answer);

    int in_fd_;          // not owned
    std::ostream* out_;  // not owned
};

}  // namespace platform
