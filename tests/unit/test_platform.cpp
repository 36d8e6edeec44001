/*
 * Tests the dialog layer: parse_filter turns the program's pipe-separated filter text into named
 * pattern lists, dialog_backend picks between the zenity and terminal back ends, and each back end
 * answers file and message dialogs. The zenity tests put a shell script named zenity first on
 * PATH; it logs each call's argument vector and replays a prepared output and exit status per call
 * number, so a test can read back exactly what was run. The terminal tests feed a pipe as input
 * and a string stream as the prompt sink, then read what input is left to see how much each dialog
 * consumed. Environment variables, the working directory, descriptors 0 to 2 and the global back
 * end are process-wide, so the helpers below put each back when their scope ends.
 */
#include "platform/Dialogs.h"
#include "platform/TerminalBackend.h"
#include "platform/ZenityBackend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::Answer;
using platform::Buttons;
using platform::FileFilter;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// The program's filter text, built the way its file dialog builds it from a list of extensions.
std::string program_filter(const std::vector<std::string>& exts) {
    // For {"obj", "off"} this gives "All supported files (*.obj, *.off)|*.obj;*.off|obj files
    // (*.obj)|*.obj|off files (*.off)|*.off|All files (*.*)|*.*||": name and patterns alternate,
    // each ended by a bar.
    std::string text;
    if (!exts.empty()) {
        text += "All supported files (";
        for (std::size_t i = 0; i < exts.size(); ++i) text += (i ? ", *." : "*.") + exts[i];
        text += ")|";
        // Patterns of one entry are joined by semicolons, while the display name above uses ", ";
        // parse_filter has to split on the semicolons only.
        for (std::size_t i = 0; i < exts.size(); ++i) text += (i ? ";*." : "*.") + exts[i];
        text += "|";
        for (const std::string& e : exts) text += e + " files (*." + e + ")|*." + e + "|";
    }
    // The double bar closes the list; with no extensions only the catch-all entry is left.
    return text + "All files (*.*)|*.*||";
}

// Five extensions give seven filter entries: the combined one, one per extension and the
// catch-all.
const std::vector<std::string> MESH_EXTS = {"obj", "off", "ply", "stl", "om"};

// A file that cannot be opened reads as an empty string; calls() relies on this before the script
// has written its count.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// mkdtemp replaces the six X characters in place and creates the directory, so it needs the
// string's writable buffer; the returned path is unique per call.
fs::path make_temp_dir() {
    std::string pattern = (fs::temp_directory_path() / "morvane-platform-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Sets (or, with nullopt, unsets) an environment variable for the life of the object.
class ScopedEnv {
public:
    // The old value is saved before the change; old_ stays empty when the variable was unset,
    // which lets the destructor tell "unset" apart from "set to an empty string", two cases the
    // back end choice test treats separately.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; every caller here passes a
    // string literal.
    const char* name_;
    std::optional<std::string> old_;
};

// A stand-in "zenity" first on PATH, with a display set. Call n (from 1) records its argument vector
// as NUL-terminated strings in argv.n and answers with the text of out.n (if any) and the exit status
// in status.n (1 = cancel when absent). The script quotes everything, so it never evaluates what it
// records.
class ZenityStub {
public:
    // Members are built in declaration order, so dir_ exists before path_ uses it; the stub's
    // directory is put in front of the old PATH, and DISPLAY gets a value so the zenity back end
    // can be chosen.
    ZenityStub()
        : dir_(make_temp_dir()),
          path_("PATH", dir_.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")),
          display_("DISPLAY", std::string(":97")) {
        const fs::path script = dir_ / "zenity";
        // The script bumps a counter file to get its call number n, writes $0 and every argument
        // each followed by a NUL byte to argv.n, prints out.n if present and exits with status.n,
        // or 1 when that file is absent.
        write_file(script,
                   "#!/bin/sh\n"
                   "d='" + dir_.string() + "'\n"
                   "n=$(cat \"$d/count\" 2>/dev/null || echo 0); n=$((n + 1)); echo $n > \"$d/count\"\n"
                   "for a in \"$0\" \"$@\"; do printf '%s\\0' \"$a\"; done > \"$d/argv.$n\"\n"
                   "if [ -f \"$d/out.$n\" ]; then cat \"$d/out.$n\"; fi\n"
                   "exit $(cat \"$d/status.$n\" 2>/dev/null || echo 1)\n");
        // Without the execute bit the shell's PATH lookup would skip the script.
        fs::permissions(script, fs::perms::owner_all);
        // Drops any back end injected earlier so that the next dialog_backend() call chooses from
        // this environment.
        platform::set_dialog_backend(nullptr);
    }
    ~ZenityStub() {
        // The error_code overload keeps removal failures from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Both files must exist before call number call runs; the script reads them only at that
    // moment.
    void answer(int call, const std::string& out, int status) {
        write_file(dir_ / ("out." + std::to_string(call)), out);
        write_file(dir_ / ("status." + std::to_string(call)), std::to_string(status));
    }
    int calls() const {
        const std::string count = read_file(dir_ / "count");
        return count.empty() ? 0 : std::stoi(count);
    }
    // The arguments of call n, argv[0] replaced by its file name.
    std::vector<std::string> argv(int call) const {
        std::vector<std::string> args;
        std::stringstream in(read_file(dir_ / ("argv." + std::to_string(call))));
        // Splitting on NUL keeps arguments that contain blanks, quotes or newlines intact; the
        // terminator after the last argument yields no extra empty entry, because the final
        // getline finds end of input and fails.
        for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
        // $0 is the script's full temporary path, so only its file name, "zenity", is compared.
        if (!args.empty()) args[0] = fs::path(args[0]).filename().string();
        return args;
    }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
    ScopedEnv path_;
    ScopedEnv display_;
};

// A pipe whose read end holds the given bytes and then ends.
class ScriptedInput {
public:
    // All bytes are written before anyone reads, so the input has to fit the pipe buffer; every
    // case here is a few dozen bytes.
    explicit ScriptedInput(const std::string& bytes) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        const ssize_t written = write(fds[1], bytes.data(), bytes.size());
        EXPECT_EQ(written, static_cast<ssize_t>(bytes.size()));
        // Closing the write end is what makes the reader see end of input once the given bytes are
        // used up.
        close(fds[1]);
        fd_ = fds[0];
    }
    ~ScriptedInput() { close(fd_); }
    ScriptedInput(const ScriptedInput&) = delete;
    ScriptedInput& operator=(const ScriptedInput&) = delete;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Points fd at a file for the life of the object; text() reads what was written so far.
class Redirect {
public:
    // saved_ keeps a duplicate of the original descriptor; after dup2 the descriptor fd refers to
    // the truncated file, so the extra descriptor from open is closed.
    Redirect(int fd, const fs::path& file) : fd_(fd), file_(file), saved_(dup(fd)) {
        const int target = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        dup2(target, fd);
        close(target);
    }
    // Restores the original target of fd and releases the saved duplicate.
    ~Redirect() {
        dup2(saved_, fd_);
        close(saved_);
    }
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;
    // Reads the file by path, which sees only bytes already handed to the system, so buffered C++
    // streams must be flushed before calling it.
    std::string text() const { return read_file(file_); }

private:
    int fd_;
    fs::path file_;
    int saved_;
};

}  // namespace

// --- parse_filter -------------------------------------------------------------------------------------

TEST(ParseFilter, ReadsTheMeshFilterEntryByEntry) {
    // The seven entries come from the program's filter text, in the same order.
    const std::vector<FileFilter> filters = platform::parse_filter(program_filter(MESH_EXTS));
    ASSERT_EQ(filters.size(), 7u);
    EXPECT_EQ(filters[0].name, "All supported files (*.obj, *.off, *.ply, *.stl, *.om)");
    EXPECT_THAT(filters[0].patterns, ElementsAre("*.obj", "*.off", "*.ply", "*.stl", "*.om"));
    for (std::size_t i = 0; i < MESH_EXTS.size(); ++i) {
        const std::string& e = MESH_EXTS[i];
        EXPECT_EQ(filters[i + 1].name, e + " files (*." + e + ")");
        EXPECT_THAT(filters[i + 1].patterns, ElementsAre("*." + e));
    }
    EXPECT_EQ(filters[6].name, "All files (*.*)");
    EXPECT_THAT(filters[6].patterns, ElementsAre("*.*"));
}

// Each case gives a filter text and the (name, patterns) pairs parse_filter must return, in order;
// an entry counts only when it has a name and at least one pattern left after trimming.
TEST(ParseFilter, EdgeCases) {
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, std::vector<std::string>>> expected;
    };
    const std::vector<Case> cases = {
        {"All files (*.*)|*.*||", {{"All files (*.*)", {"*.*"}}}},
        {"", {}},
        {"||", {}},
        // Without the closing "||" the last complete entry still counts; a name without patterns not.
        {"a|*.x", {{"a", {"*.x"}}}},
        {"a|*.x|b", {{"a", {"*.x"}}}},
        // Nothing after the terminator is read.
        {"a|*.x||b|*.y||", {{"a", {"*.x"}}}},
        // Empty and blank patterns are dropped, blanks around a pattern trimmed.
        {"a|*.x;; *.y ;||", {{"a", {"*.x", "*.y"}}}},
        {"a||", {}},
        {"a|;|b|*.y||", {{"b", {"*.y"}}}},
    };
    // SCOPED_TRACE prints the input text with any failure inside this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<FileFilter> filters = platform::parse_filter(c.text);
        ASSERT_EQ(filters.size(), c.expected.size());
        for (std::size_t i = 0; i < filters.size(); ++i) {
            EXPECT_EQ(filters[i].name, c.expected[i].first);
            EXPECT_EQ(filters[i].patterns, c.expected[i].second);
        }
    }
}

// --- back end choice ----------------------------------------------------------------------------------

TEST(DialogBackendChoice, ZenityOnlyWithADisplayAndTheProgramOnPath) {
    // The stub goes first so its script exists; each case then sets PATH and DISPLAY itself, and
    // empty_dir is a PATH entry without any zenity in it.
    ZenityStub stub;
    const fs::path empty_dir = stub.dir() / "empty";
    fs::create_directory(empty_dir);
    struct Case {
        std::optional<std::string> display;
        bool stub_on_path;
        bool zenity;
    };
    // Zenity is expected only in the first case: an empty DISPLAY counts as no display, the same
    // as an unset one, and a display without the program on PATH falls back to the terminal.
    for (const Case& c : std::vector<Case>{{":97", true, true},
                                           {"", true, false},
                                           {std::nullopt, true, false},
                                           {":97", false, false}}) {
        SCOPED_TRACE(testing::Message() << "display " << c.display.value_or("(unset)") << ", stub "
                                        << c.stub_on_path);
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv path("PATH", c.stub_on_path ? stub.dir().string() : empty_dir.string());
        // Each case gets a different back end type, so with nothing injected dialog_backend() has
        // to choose again on every call under the current environment.
        platform::DialogBackend& backend = platform::dialog_backend();
        EXPECT_EQ(dynamic_cast<platform::ZenityBackend*>(&backend) != nullptr, c.zenity);
        EXPECT_EQ(dynamic_cast<platform::TerminalBackend*>(&backend) != nullptr, !c.zenity);
    }

    // An injected back end wins over the automatic choice until set_dialog_backend(nullptr) clears
    // it again.
    platform::TerminalBackend injected;
    platform::set_dialog_backend(&injected);
    EXPECT_EQ(&platform::dialog_backend(), &injected);
    platform::set_dialog_backend(nullptr);
    EXPECT_NE(&platform::dialog_backend(), &injected);
}

// --- zenity -------------------------------------------------------------------------------------------

TEST(ZenityBackend, ArgumentVectors) {
    // In zenity's form a filter's patterns follow " | " separated by spaces, and the catch-all
    // "*.*" becomes "*".
    const std::vector<std::string> mesh_filters = {
        "--file-filter=All supported files (*.obj, *.off, *.ply, *.stl, *.om) | *.obj *.off *.ply *.stl *.om",
        "--file-filter=obj files (*.obj) | *.obj",
        "--file-filter=off files (*.off) | *.off",
        "--file-filter=ply files (*.ply) | *.ply",
        "--file-filter=stl files (*.stl) | *.stl",
        "--file-filter=om files (*.om) | *.om",
        "--file-filter=All files (*.*) | *",
    };
    auto with_filters = [&](std::vector<std::string> head) {
        head.insert(head.end(), mesh_filters.begin(), mesh_filters.end());
        return head;
    };
    // Calls 1 to 4 exit with status 1 and print nothing, which the back end reads as a cancel;
    // calls 5 and 6 exit with 0.
    ZenityStub stub;
    stub.answer(1, "", 1);
    stub.answer(2, "", 1);
    stub.answer(3, "", 1);
    stub.answer(4, "", 1);
    stub.answer(5, "", 0);
    stub.answer(6, "", 0);

    EXPECT_EQ(platform::run_file_dialog(true, program_filter(MESH_EXTS), "Load source mesh"), "");
    EXPECT_THAT(stub.argv(1), ElementsAreArray(with_filters(
                                  {"zenity", "--file-selection", "--title=Load source mesh"})));

    EXPECT_EQ(platform::run_file_dialog(false, program_filter(MESH_EXTS), "Save edited mesh"), "");
    EXPECT_THAT(stub.argv(2), ElementsAreArray(with_filters({"zenity", "--file-selection", "--save",
                                                             "--confirm-overwrite",
                                                             "--title=Save edited mesh"})));

    // No title: zenity picks its own.
    EXPECT_EQ(platform::run_file_dialog(true, "All files (*.*)|*.*||", ""), "");
    EXPECT_THAT(stub.argv(3), ElementsAre("zenity", "--file-selection", "--file-filter=All files (*.*) | *"));

    // OK_CANCEL maps to a question dialog with explicit labels; status 1 on call 4 comes back as
    // CANCEL.
    EXPECT_EQ(platform::message_box("Exit the system?", "Morvane", Buttons::OK_CANCEL), Answer::CANCEL);
    EXPECT_THAT(stub.argv(4), ElementsAre("zenity", "--question", "--title=Morvane",
                                          "--text=Exit the system?", "--no-markup", "--ok-label=OK",
                                          "--cancel-label=Cancel"));

    // Call 5 exits with 0, so the same question answers OK; an OK-only box becomes an info dialog
    // without button labels on call 6.
    EXPECT_EQ(platform::message_box("Exit the system?", "Morvane", Buttons::OK_CANCEL), Answer::OK);
    EXPECT_EQ(platform::message_box("Laplacian optimization enabled", "Morvane", Buttons::OK), Answer::OK);
    EXPECT_THAT(stub.argv(6), ElementsAre("zenity", "--info", "--title=Morvane",
                                          "--text=Laplacian optimization enabled", "--no-markup"));
    // Six calls and six runs: each file dialog and message box above ran zenity exactly once.
    EXPECT_EQ(stub.calls(), 6);
}

TEST(ZenityBackend, AnswersReachTheCallerVerbatimAndRunNothing) {
    ZenityStub stub;
    // File names full of shell metacharacters; creating them lets the open dialog's existence
    // check accept them.
    const fs::path tricky = stub.dir() / "a b;$(touch x).obj";
    const fs::path quoted = stub.dir() / "it's \"q\" `touch y` & | > z.off";
    write_file(tricky, "");
    write_file(quoted, "");
    const fs::path cwd = fs::current_path();
    // With the stub directory as working directory, any touch that did run would leave x or y
    // there, which the checks at the end look for.
    fs::current_path(stub.dir());

    // Zenity ends its answer with a newline, which is stripped; nothing else of the path may
    // change.
    stub.answer(1, tricky.string() + "\n", 0);
    EXPECT_EQ(platform::run_file_dialog(true, program_filter(MESH_EXTS), "Load source mesh"),
              tricky.string());
    stub.answer(2, quoted.string() + "\n", 0);
    EXPECT_EQ(platform::run_file_dialog(true, program_filter(MESH_EXTS), "Load target mesh"),
              quoted.string());
    // Save takes a new name as it comes; the overwrite question is zenity's own.
    stub.answer(3, (stub.dir() / "new; rm -rf ~.stl").string() + "\n", 0);
    EXPECT_EQ(platform::run_file_dialog(false, program_filter(MESH_EXTS), "Save edited mesh"),
              (stub.dir() / "new; rm -rf ~.stl").string());
    // Texts with metacharacters go out as one argument each, unevaluated.
    stub.answer(4, "", 0);
    EXPECT_EQ(platform::message_box("<b>$(touch x)</b>; `touch y`", "$HOME & co", Buttons::OK_CANCEL),
              Answer::OK);
    EXPECT_THAT(stub.argv(4), ElementsAre("zenity", "--question", "--title=$HOME & co",
                                          "--text=<b>$(touch x)</b>; `touch y`", "--no-markup",
                                          "--ok-label=OK", "--cancel-label=Cancel"));

    // The working directory is restored before the checks, so cwd names the original one in the
    // last two lines.
    fs::current_path(cwd);
    EXPECT_FALSE(fs::exists(stub.dir() / "x"));
    EXPECT_FALSE(fs::exists(stub.dir() / "y"));
    EXPECT_FALSE(fs::exists(cwd / "x"));
    EXPECT_FALSE(fs::exists(cwd / "y"));
}

TEST(ZenityBackend, OpenAsksAgainUntilAnExistingRegularFileOrCancel) {
    ZenityStub stub;
    const fs::path mesh = stub.dir() / "mesh.obj";
    write_file(mesh, "");
    fs::create_directory(stub.dir() / "folder.obj");

    // A missing path and a directory are both rejected and the same dialog runs again, as the
    // equal argument vectors of calls 1 and 3 show.
    stub.answer(1, (stub.dir() / "missing.obj").string() + "\n", 0);
    stub.answer(2, (stub.dir() / "folder.obj").string() + "\n", 0);
    stub.answer(3, mesh.string() + "\n", 0);
    EXPECT_EQ(platform::run_file_dialog(true, program_filter(MESH_EXTS), "Load source mesh"), mesh.string());
    EXPECT_EQ(stub.calls(), 3);
    EXPECT_EQ(stub.argv(3), stub.argv(1));

    // Asked again, then cancelled: nothing is returned.
    stub.answer(4, (stub.dir() / "missing.obj").string() + "\n", 0);
    stub.answer(5, "", 1);
    EXPECT_EQ(platform::run_file_dialog(true, program_filter(MESH_EXTS), "Load target mesh"), "");
    EXPECT_EQ(stub.calls(), 5);

    // A save path need not exist, and OK with no output is a cancel, as is a non-zero status with output.
    stub.answer(6, (stub.dir() / "missing.obj").string() + "\n", 0);
    EXPECT_EQ(platform::run_file_dialog(false, program_filter(MESH_EXTS), "Save edited mesh"),
              (stub.dir() / "missing.obj").string());
    stub.answer(7, "", 0);
    EXPECT_EQ(platform::run_file_dialog(false, program_filter(MESH_EXTS), "Save edited mesh"), "");
    // Status 5 with a path on standard output still counts as a cancel: only status 0 with output
    // gives an answer.
    stub.answer(8, mesh.string() + "\n", 5);
    EXPECT_EQ(platform::run_file_dialog(true, program_filter(MESH_EXTS), "Load source mesh"), "");
    EXPECT_EQ(stub.calls(), 8);
}

// --- terminal -----------------------------------------------------------------------------------------

TEST(TerminalBackend, FileDialogAnswers) {
    const fs::path dir = make_temp_dir();
    write_file(dir / "existing.obj", "");
    const std::string existing = (dir / "existing.obj").string();
    const std::string fresh = (dir / "fresh.obj").string();
    struct Case {
        const char* what;
        bool open;
        std::string input;
        std::string expected;
        std::string rest;  // input left unread afterwards
    };
    // For "save: empty answer declines" the path is read, the empty line declines the replace
    // question, the next empty line cancels the asking again, and no input is left.
    const std::vector<Case> cases = {
        {"open: a path", true, "/some/where/m.obj\nnext\n", "/some/where/m.obj", "next\n"},
        {"open: blanks kept, CR dropped", true, " a b.obj \r\n", " a b.obj ", ""},
        {"open: last line without line end", true, "/m.off", "/m.off", ""},
        {"open: empty line cancels", true, "\n/m.obj\n", "", "/m.obj\n"},
        {"open: end of input cancels", true, "", "", ""},
        {"save: new file", false, fresh + "\n", fresh, ""},
        {"save: replace confirmed", false, existing + "\nY\n", existing, ""},
        {"save: replace declined, asks again", false, existing + "\nn\n" + fresh + "\n", fresh, ""},
        {"save: empty answer declines", false, existing + "\n\n\n", "", ""},
        {"save: end of input at the question", false, existing + "\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedInput input(c.input);
        std::ostringstream prompts;
        platform::TerminalBackend backend(input.fd(), prompts);
        EXPECT_EQ(backend.file_dialog(c.open, platform::parse_filter(program_filter(MESH_EXTS)),
                                      "Load source mesh"),
                  c.expected);
        // The prompt begins with the title and the first filter's name in brackets.
        EXPECT_THAT(prompts.str(), testing::StartsWith(
                                       "Load source mesh [All supported files (*.obj, *.off, *.ply, *.stl, *.om)]\n"));
        // With the write end closed, read returns whatever the dialog left and then nothing; a
        // failed read of -1 counts as no bytes.
        char rest[64] = {};
        const ssize_t n = read(input.fd(), rest, sizeof rest);
        EXPECT_EQ(std::string(rest, n > 0 ? static_cast<std::size_t>(n) : 0), c.rest);
    }
    fs::remove_all(dir);
}

TEST(TerminalBackend, MessageBoxAnswers) {
    struct Case {
        Buttons buttons;
        std::string input;
        Answer expected;
        std::string rest;
    };
    // The answers are matched without regard to case and with leading blanks ignored (" Yes" is
    // OK); an empty line, "cancel" or end of input gives CANCEL.
    const std::vector<Case> cases = {
        {Buttons::OK_CANCEL, "ok\n", Answer::OK, ""},
        {Buttons::OK_CANCEL, " Yes\nmore\n", Answer::OK, "more\n"},
        {Buttons::OK_CANCEL, "y\n", Answer::OK, ""},
        {Buttons::OK_CANCEL, "\n", Answer::CANCEL, ""},
        {Buttons::OK_CANCEL, "cancel\n", Answer::CANCEL, ""},
        {Buttons::OK_CANCEL, "", Answer::CANCEL, ""},
        // An OK-only box reads nothing.
        {Buttons::OK, "untouched\n", Answer::OK, "untouched\n"},
        {Buttons::OK, "", Answer::OK, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ScriptedInput input(c.input);
        std::ostringstream prompts;
        platform::TerminalBackend backend(input.fd(), prompts);
        EXPECT_EQ(backend.message_box("Exit the system?", "Morvane", c.buttons), c.expected);
        EXPECT_THAT(prompts.str(), testing::StartsWith("Morvane: Exit the system?"));
        char rest[64] = {};
        const ssize_t n = read(input.fd(), rest, sizeof rest);
        EXPECT_EQ(std::string(rest, n > 0 ? static_cast<std::size_t>(n) : 0), c.rest);
    }
}

// The default choice without a display: prompts on standard error, answers from standard input, and
// nothing at all on standard output, which carries the program's own lines.
TEST(TerminalBackend, DefaultPromptsOnStandardErrorOnly) {
    // A fresh directory serves as working directory, so the relative answer "m.obj" resolves
    // inside it.
    const fs::path dir = make_temp_dir();
    write_file(dir / "m.obj", "");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    // Without DISPLAY, and with any injected back end cleared, the automatic choice is the
    // terminal back end.
    ScopedEnv display("DISPLAY", std::nullopt);
    platform::set_dialog_backend(nullptr);

    std::string chosen;
    Answer answer = Answer::CANCEL;
    std::string out, err;
    {
        // The first line names a missing file and is rejected, the second is accepted for the file
        // dialog, and "ok" answers the message box.
        ScriptedInput input("missing.obj\nm.obj\nok\n");
        // Standard input is saved and replaced by the pipe, then restored after the redirections
        // below are undone.
        const int saved_in = dup(0);
        dup2(input.fd(), 0);
        {
            Redirect to_out(1, dir / "stdout.txt");
            Redirect to_err(2, dir / "stderr.txt");
            chosen = platform::run_file_dialog(true, program_filter(MESH_EXTS), "Load source mesh");
            answer = platform::message_box("Exit the system?", "Morvane", Buttons::OK_CANCEL);
            // Both streams are flushed so anything they buffered reaches the files before text()
            // reads them.
            std::cout.flush();
            std::cerr.flush();
            out = to_out.text();
            err = to_err.text();
        }
        dup2(saved_in, 0);
        close(saved_in);
    }
    // The working directory goes back before the checks, while dir stays an absolute path for the
    // comparisons.
    fs::current_path(cwd);

    // A relative answer comes back absolute; the missing file was asked for again.
    EXPECT_EQ(chosen, (dir / "m.obj").string());
    EXPECT_EQ(answer, Answer::OK);
    EXPECT_EQ(out, "");
    EXPECT_THAT(err, testing::HasSubstr("Load source mesh"));
    EXPECT_THAT(err, testing::HasSubstr("Not an existing file: " + (dir / "missing.obj").string()));
    EXPECT_THAT(err, testing::HasSubstr("Morvane: Exit the system?"));
    fs::remove_all(dir);
}

TEST(PlatformInit, DoesNothingAndSucceeds) {
    char name[] = "morvane";
    // The argument vector ends with a null pointer, as argv does in main.
    char* argv[] = {name, nullptr};
    platform::init_common_controls();
    EXPECT_TRUE(platform::init_dialog_framework(1, argv));
}
