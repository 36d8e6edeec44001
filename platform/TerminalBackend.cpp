/*
 * Implements terminal dialogs. Each public method writes a prompt to the output stream, reads the
 * reply through read_line, which takes single bytes from the descriptor, and checks confirmations
 * with is_yes. file_dialog keeps asking until it has a path to return or the input cancels.
 */
#include "platform/TerminalBackend.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <system_error>

#include <unistd.h>

namespace platform {

TerminalBackend::TerminalBackend(int in_fd) : TerminalBackend(in_fd, std::cerr) {}

TerminalBackend::TerminalBackend(int in_fd, std::ostream& out) : in_fd_(in_fd), out_(&out) {}

std::string TerminalBackend::file_dialog(bool open, const std::vector<FileFilter>& filters,
                                         const std::string& title) {
    std::ostream& out = *out_;
    const std::string heading = !title.empty() ? title : open ? "Open" : "Save As";
    for (;;) {
        out << heading;
        // Only the first filter's name is shown.
        if (!filters.empty()) out << " [" << filters.front().name << "]";
        out << "\n" << (open ? "existing file" : "file to write") << " (empty line cancels): "
            << std::flush;
        std::string path;
        if (!read_line(path) || path.empty()) return "";
        std::error_code error;
        // A save path that does not exist is returned without asking. The same happens when the
        // existence check fails, because the error_code overload reports false instead of
        // throwing.
        if (open || !std::filesystem::exists(path, error)) return path;
        out << path << " already exists. Replace it? [y/N] " << std::flush;
        std::string answer;
        if (!read_line(answer)) return "";
        // Any reply other than yes, even an empty line, asks for a path again instead of
        // cancelling.
        if (is_yes(answer)) return path;
    }
}

Answer TerminalBackend::message_box(const std::string& text, const std::string& caption,
                                    Buttons buttons) {
    std::ostream& out = *out_;
    if (!caption.empty()) out << caption << ": ";
    out << text;
    if (buttons == Buttons::OK) {
        out << std::endl;
        return Answer::OK;
    }
    out << " [ok/Cancel] " << std::flush;
    std::string answer;
    return read_line(answer) && is_yes(answer) ? Answer::OK : Answer::CANCEL;
}

bool TerminalBackend::read_line(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t n = read(in_fd_, &c, 1);
        // A read interrupted by a signal is retried. Any other error, or end of input, ends the
        // line, so a last line without '\n' still counts.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        any = true;
        if (c == '\n') break;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

bool TerminalBackend::is_yes(const std::string& answer) {
    std::string word;
    for (char c : answer)
        if (!std::isspace(static_cast<unsigned char>(c)))
            word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // All whitespace is dropped and case is ignored, so " Y e S " matches.
    return word == "y" || word == "yes" || word == "ok";
}

}  // namespace platform
