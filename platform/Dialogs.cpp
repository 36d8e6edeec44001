/*
 * Turns filter texts into FileFilter lists, picks the dialog back end and runs each dialog through
 * it. After every dialog closes, it drops the key, button and motion events the window queued
 * while the dialog was open. A file dialog's answer is made absolute and normalized, and an open
 * dialog is shown again until the user cancels or picks an existing regular file.
 */
#include "platform/Dialogs.h"

#include "platform/ModalInput.h"
#include "platform/TerminalBackend.h"
#include "platform/ZenityBackend.h"

#include <filesystem>
#include <iostream>
#include <system_error>

namespace platform {

namespace {

DialogBackend* g_backend = nullptr;  // set by tests; nullptr = choose at each dialog

// Always returns at least one part: "a||b" gives "a", "" and "b", and a trailing separator gives a
// trailing empty part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type begin = 0;
    for (;;) {
        const std::string::size_type end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end - begin));
        if (end == std::string::npos) return parts;
        begin = end + 1;
    }
}

std::string trim(const std::string& text) {
    const std::string::size_type first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

void init_common_controls() {}

bool init_dialog_framework(int, char**) { return true; }

std::vector<FileFilter> parse_filter(const std::string& filter_text) {
    const std::vector<std::string> fields = split(filter_text, '|');
    std::vector<FileFilter> filters;
    // Fields are read in pairs of name and patterns. "Obj|*.obj; *.OBJ|All|*.*||" gives two
    // filters and stops at the empty fifth field; a last name with no pattern field after it is
    // dropped.
    for (std::size_t i = 0; i + 1 < fields.size() && !fields[i].empty(); i += 2) {
        FileFilter filter;
        filter.name = fields[i];
        for (const std::string& pattern : split(fields[i + 1], ';')) {
            const std::string p = trim(pattern);
            if (!p.empty()) filter.patterns.push_back(p);
        }
        if (!filter.patterns.empty()) filters.push_back(filter);
    }
    return filters;
}

void set_dialog_backend(DialogBackend* backend) { g_backend = backend; }

DialogBackend& dialog_backend() {
    // Both back ends are made on the first call, whichever one is used, and zenity's availability
    // is tested again at every call.
    static ZenityBackend zenity;
    static TerminalBackend terminal;
    if (g_backend) return *g_backend;
    if (ZenityBackend::available()) return zenity;
    return terminal;
}

Answer message_box(const std::string& text, const std::string& caption, Buttons buttons) {
    const Answer answer = dialog_backend().message_box(text, caption, buttons);
    drop_queued_input(modal_display());
    return answer;
}

std::string run_file_dialog(bool open, const std::string& filter_text, const std::string& title) {
    namespace fs = std::filesystem;
    const std::vector<FileFilter> filters = parse_filter(filter_text);
    DialogBackend& backend = dialog_backend();
    for (;;) {
        const std::string chosen = backend.file_dialog(open, filters, title);
        drop_queued_input(modal_display());
        if (chosen.empty()) return "";
        std::error_code error;
        // A relative choice is resolved against the working directory; lexically_normal removes .
        // and .. by text alone, without looking at the file system.
        const fs::path path = fs::absolute(chosen, error).lexically_normal();
        if (error) {
            std::cerr << "Cannot resolve the path " << chosen << ": " << error.message() << std::endl;
            return "";
        }
        // A failing is_regular_file counts as not a file, so a missing path or a directory shows
        // the dialog again.
        if (!open || fs::is_regular_file(path, error)) return path.string();
        std::cerr << "Not an existing file: " << path.string() << std::endl;
    }
}

}  // namespace platform
