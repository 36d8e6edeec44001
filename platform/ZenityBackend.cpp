/*
 * Shows dialogs by running zenity. The two static builders turn a request into an argument vector,
 * and run spawns it, drains its output pipe and then waits for its exit status. file_dialog takes
 * the chosen path from that output, while message_box looks only at the status.
 */
#include "platform/ZenityBackend.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

const char* const ZENITY = "zenity";

// Walks the colon-separated PATH entries, treating an empty entry (leading, trailing or doubled
// colon) as the current directory. For PATH "/bin::/usr/bin" it tries /bin/zenity, ./zenity and
// /usr/bin/zenity. Directories and files without execute permission do not count.
bool on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    const std::string dirs = path;
    std::string::size_type begin = 0;
    for (;;) {
        const std::string::size_type end = dirs.find(':', begin);
        // When no colon follows, end is npos and substr clamps the length, so the rest of the
        // string is taken.
        std::string dir = dirs.substr(begin, end - begin);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name;
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos) return false;
        begin = end + 1;
    }
}

// GTK takes "*" for every file; the Windows spelling "*.*" would hide files without an extension.
std::string zenity_pattern(const std::string& pattern) { return pattern == "*.*" ? "*" : pattern; }

}  // namespace

bool ZenityBackend::available() {
    const char* display = std::getenv("DISPLAY");
    return display && *display && on_path(ZENITY);
}

std::vector<std::string> ZenityBackend::file_dialog_argv(bool open,
                                                         const std::vector<FileFilter>& filters,
                                                         const std::string& title) {
    std::vector<std::string> argv = {ZENITY, "--file-selection"};
    if (!open) {
        argv.push_back("--save");
        // With --confirm-overwrite zenity itself asks before replacing a file, so this backend
        // does no existence check for saves.
        argv.push_back("--confirm-overwrite");
    }
    if (!title.empty()) argv.push_back("--title=" + title);
    for (const FileFilter& filter : filters) {
        // Each filter becomes one option. For example, {"Images", {"*.png", "*.*"}} gives
        // "--file-filter=Images | *.png *".
        std::string option = "--file-filter=" + filter.name + " |";
        for (const std::string& pattern : filter.patterns) option += " " + zenity_pattern(pattern);
        argv.push_back(option);
    }
    return argv;
}

std::vector<std::string> ZenityBackend::message_box_argv(const std::string& text,
                                                         const std::string& caption,
                                                         Buttons buttons) {
    std::vector<std::string> argv = {ZENITY, buttons == Buttons::OK_CANCEL ? "--question" : "--info"};
    if (!caption.empty()) argv.push_back("--title=" + caption);
    argv.push_back("--text=" + text);
    // --no-markup makes zenity show characters such as '<' and '&' as written.
    argv.push_back("--no-markup");
    if (buttons == Buttons::OK_CANCEL) {
        argv.push_back("--ok-label=OK");
        argv.push_back("--cancel-label=Cancel");
    }
    return argv;
}

std::string ZenityBackend::file_dialog(bool open, const std::vector<FileFilter>& filters,
                                       const std::string& title) {
    std::string out;
    // A nonzero status, from a cancel or a failed start, gives an empty path. Only one trailing
    // newline is removed.
    if (run(file_dialog_argv(open, filters, title), out) != 0) return "";
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

Answer ZenityBackend::message_box(const std::string& text, const std::string& caption,
                                  Buttons buttons) {
    std::string out;
    const int status = run(message_box_argv(text, caption, buttons), out);
    // With only an OK button the status is ignored, so closing the box or failing to start still
    // reports OK.
    if (buttons == Buttons::OK) return Answer::OK;
    return status == 0 ? Answer::OK : Answer::CANCEL;
}

int ZenityBackend::run(const std::vector<std::string>& argv, std::string& out) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    int fds[2];
    // O_CLOEXEC keeps both pipe ends from passing into the child except through the dup2 onto its
    // standard output.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::cerr << "Cannot start " << argv[0] << ": " << std::strerror(errno) << std::endl;
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end at once. Read then sees end of file when the child exits;
    // otherwise the read loop would never end.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        std::cerr << "Cannot start " << argv[0] << ": " << std::strerror(spawned) << std::endl;
        return -1;
    }

    out.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fds[0]);

    int status = 0;
    // The child is reaped only after its output is drained, so a full pipe cannot stall both
    // processes.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child ended by a signal gives -1, as does a failed waitpid.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace platform
