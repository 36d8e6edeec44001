// The program shell: the dialog filter text, the modifier and special-key rules, and how window
// events and keys reach the current mode.
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <GL/glew.h>  // before any other GL header: Core.h brings GLEW in
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include "TempDir.h"
#include "app/Core.h"
#include "app/Input.h"
#include "app/State.h"
#include "app/WindowCallbacks.h"

namespace {

// The filter starts with one combined entry covering every extension, then one entry per extension
// in the given order, and ends with "All files" and a double bar. With no extensions, only the
// last entry remains.
TEST(FileDialogFilter, ListsTheCombinedEntryEachExtensionAndAllFiles) {
    EXPECT_EQ(file_dialog_filter({"obj", "off", "ply", "stl", "om"}),
              "All supported files (*.obj, *.off, *.ply, *.stl, *.om)|*.obj;*.off;*.ply;*.stl;*.om|"
              "obj files (*.obj)|*.obj|off files (*.off)|*.off|ply files (*.ply)|*.ply|"
              "stl files (*.stl)|*.stl|om files (*.om)|*.om|All files (*.*)|*.*||");
    EXPECT_EQ(file_dialog_filter({"txt"}), "All supported files (*.txt)|*.txt|txt files (*.txt)|*.txt|All files (*.*)|*.*||");
    EXPECT_EQ(file_dialog_filter({}), "All files (*.*)|*.*||");
}

// The modifier bits passed in, and the shift and ctrl flags expected back.
struct ModifierCase {
    int modifiers;
    bool shift, ctrl;
};

class ModifierFlags : public ::testing::TestWithParam<ModifierCase> {};

TEST_P(ModifierFlags, EachFlagOnlyWhenThatModifierIsHeldAlone) {
    // Both flags start as the opposite of the expected result, so the test fails if modifier_flags
    // leaves either one unwritten.
    bool shift = !GetParam().shift, ctrl = !GetParam().ctrl;
    modifier_flags(GetParam().modifiers, shift, ctrl);
    EXPECT_EQ(shift, GetParam().shift);
    EXPECT_EQ(ctrl, GetParam().ctrl);
}

// A flag is set only when its modifier is held alone: Shift with Ctrl gives neither flag, and Alt
// with anything gives neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModifierFlags,
    ::testing::Values(ModifierCase{0, false, false}, ModifierCase{GLUT_ACTIVE_SHIFT, true, false},
                      ModifierCase{GLUT_ACTIVE_CTRL, false, true},
                      ModifierCase{GLUT_ACTIVE_SHIFT | GLUT_ACTIVE_CTRL, false, false},
                      ModifierCase{GLUT_ACTIVE_ALT, false, false},
                      ModifierCase{GLUT_ACTIVE_ALT | GLUT_ACTIVE_SHIFT, false, false},
                      ModifierCase{GLUT_ACTIVE_ALT | GLUT_ACTIVE_CTRL, false, false}));

// F1 to F12 map to 0 to 11. The arrow, page, Home and End keys map to their own codes, while
// Insert and any code missing from the table give KEY_OTHER.
TEST(SpecialKeyCode, MapsTheToolkitTable) {
    for (int f = 1; f <= 12; ++f) EXPECT_EQ(special_key_code(f), f - 1) << "F" << f;
    const struct {
        int toolkit;
        SpecialKey code;
    } table[] = {{GLUT_KEY_LEFT, KEY_LEFT},         {GLUT_KEY_UP, KEY_UP},       {GLUT_KEY_RIGHT, KEY_RIGHT},
                 {GLUT_KEY_DOWN, KEY_DOWN},         {GLUT_KEY_PAGE_UP, KEY_PAGE_UP},
                 {GLUT_KEY_PAGE_DOWN, KEY_PAGE_DOWN}, {GLUT_KEY_HOME, KEY_HOME}, {GLUT_KEY_END, KEY_END},
                 {GLUT_KEY_INSERT, KEY_OTHER},      {0, KEY_OTHER},             {13, KEY_OTHER},
                 {99, KEY_OTHER},                   {112, KEY_OTHER} /* Shift pressed alone */};
    for (const auto& row : table) EXPECT_EQ(special_key_code(row.toolkit), row.code) << row.toolkit;
}

// A mode that writes down every call it receives.
class RecordingState : public State {
public:
    // Every call the mode receives, in arrival order, as one readable string each.
    std::vector<std::string> calls;
    // What next() returns; nullptr means Space leaves the current mode in place.
    State* successor = nullptr;

    State* next() override {
        calls.push_back("next");
        return successor;
    }
    void reset() override { calls.push_back("reset"); }
    void mouse_down(int x, int y, bool shift, bool ctrl) override { log("down", x, y, shift, ctrl); }
    // A release carries no position, so it is logged as 0,0.
    void mouse_up(bool shift, bool ctrl) override { log("up", 0, 0, shift, ctrl); }
    void mouse_move(int x, int y, bool shift, bool ctrl) override { log("move", x, y, shift, ctrl); }
    // A positive wheel direction shows up as " shift" in the log line.
    void mouse_wheel(int direction, int x, int y) override { log("wheel", x, y, direction > 0, false); }
    void special_key(SpecialKey code) override { calls.push_back("special " + std::to_string(code)); }
    // The character is logged as its number, so the signed char 200 appears as -56.
    void key(signed char k) override { calls.push_back("key " + std::to_string(k)); }

private:
    // Produces lines such as "down 10,20 shift" or "move 13,23", adding a modifier word only when
    // its flag is set.
    void log(const char* what, int x, int y, bool shift, bool ctrl) {
        std::ostringstream s;
        s << what << " " << x << "," << y << (shift ? " shift" : "") << (ctrl ? " ctrl" : "");
        calls.push_back(s.str());
    }
};

// Core is built once per test program, in a scratch directory (it reads and writes config.xml).
class Dispatch : public ::testing::Test {
protected:
    // Core::instance() builds the singleton once, while the scratch directory is current; every
    // test then reaches it through core.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        Core::instance();
    }
    // Only the scratch directory is removed; the Core singleton stays alive for the rest of the
    // program.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Each test gets the recording mode, no grabbed camera and default cameras on an 800 by 400
    // window. The second resize runs after the cameras are replaced, so whatever resize sets on a
    // camera applies to the new ones.
    void SetUp() override {
        saved_ = core->state_;
        core->state_ = &mode_;
        core->grabbedCamera_ = nullptr;
        core->drawer_.resize(800, 400);
        core->drawer_.cameraSrc_ = Camera();
        core->drawer_.cameraTgt_ = Camera();
        core->drawer_.resize(800, 400);
    }
    // Puts the mode Core had before back in place, since mode_ dies with the test object.
    void TearDown() override { core->state_ = saved_; }

    RecordingState mode_;
    State* saved_ = nullptr;
    static TempDir* dir_;
};
TempDir* Dispatch::dir_ = nullptr;

// Shift alone reaches the mode as a shift flag, Shift with Ctrl reaches it with neither flag, and
// motion without a grab goes to the mode as a move.
TEST_F(Dispatch, LeftButtonReachesTheModeWithTheModifierRules) {
    dispatch_mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 10, 20, GLUT_ACTIVE_SHIFT);
    dispatch_mouse(GLUT_LEFT_BUTTON, GLUT_UP, 11, 21, GLUT_ACTIVE_SHIFT | GLUT_ACTIVE_CTRL);
    dispatch_mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 12, 22, GLUT_ACTIVE_CTRL);
    dispatch_motion(13, 23, 0);
    EXPECT_EQ(mode_.calls, (std::vector<std::string>{"down 10,20 shift", "up 0,0", "down 12,22 ctrl", "move 13,23"}));
}

// The middle button and the extra button 5 neither reach the mode nor grab a camera.
TEST_F(Dispatch, MiddleAndExtraButtonsAreIgnored) {
    dispatch_mouse(GLUT_MIDDLE_BUTTON, GLUT_DOWN, 10, 20, 0);
    dispatch_mouse(GLUT_MIDDLE_BUTTON, GLUT_UP, 10, 20, 0);
    dispatch_mouse(5, GLUT_DOWN, 10, 20, 0);
    EXPECT_TRUE(mode_.calls.empty());
    EXPECT_EQ(core->grabbedCamera_, nullptr);
}

// Press x position and modifiers, plus whether the source camera is the one expected to be grabbed
// and in which camera mode.
struct GrabCase {
    int x;
    int modifiers;
    bool source;
    int mode;
};

class RightButtonGrab : public Dispatch, public ::testing::WithParamInterface<GrabCase> {};

TEST_P(RightButtonGrab, GrabsTheCameraOfTheHalfUnderThePointer) {
    const GrabCase& c = GetParam();
    dispatch_mouse(GLUT_RIGHT_BUTTON, GLUT_DOWN, c.x, 50, c.modifiers);
    Camera* expected = c.source ? &core->drawer_.cameraSrc_ : &core->drawer_.cameraTgt_;
    ASSERT_EQ(core->grabbedCamera_, expected);
    // The grabbed camera takes its mode from the modifiers and remembers where the press happened.
    EXPECT_EQ(expected->mode, c.mode);
    EXPECT_EQ(expected->x, c.x);
    EXPECT_EQ(expected->y, 50);

    // While grabbed, motion moves only that camera and never reaches the mode.
    const Camera& other = c.source ? core->drawer_.cameraTgt_ : core->drawer_.cameraSrc_;
    // The 40-pixel, 40-row drag has to move the grabbed camera's eye away from the default while
    // leaving the other camera's eye untouched.
    dispatch_motion(c.x + 40, 90, 0);
    EXPECT_TRUE(mode_.calls.empty());
    EXPECT_NE(expected->eye, Camera().eye);
    EXPECT_EQ(other.eye, Camera().eye);

    // Releasing the button ends the grab and sets the camera back to IDLE; after that, motion goes
    // to the mode again.
    dispatch_mouse(GLUT_RIGHT_BUTTON, GLUT_UP, c.x + 40, 90, 0);
    EXPECT_EQ(core->grabbedCamera_, nullptr);
    EXPECT_EQ(expected->mode, Camera::IDLE);
    dispatch_motion(5, 6, 0);
    EXPECT_EQ(mode_.calls, std::vector<std::string>{"move 5,6"});
}

// On the 800-pixel-wide window, x 399 still lands on the source half and x 400 on the target half.
// No modifier orbits, Ctrl pans, Shift dollies, and Shift with Ctrl falls back to orbit.
INSTANTIATE_TEST_SUITE_P(Cases, RightButtonGrab,
                         ::testing::Values(GrabCase{10, 0, true, Camera::ORBIT},
                                           GrabCase{399, GLUT_ACTIVE_CTRL, true, Camera::PAN},
                                           GrabCase{400, GLUT_ACTIVE_SHIFT, false, Camera::DOLLY},
                                           GrabCase{700, GLUT_ACTIVE_SHIFT | GLUT_ACTIVE_CTRL, false, Camera::ORBIT}));

TEST_F(Dispatch, RightReleaseWithoutGrabChangesNoCamera) {
    dispatch_mouse(GLUT_RIGHT_BUTTON, GLUT_UP, 100, 100, 0);
    EXPECT_EQ(core->grabbedCamera_, nullptr);
    EXPECT_EQ(core->drawer_.cameraSrc_.mode, Camera::IDLE);
    EXPECT_EQ(core->drawer_.cameraTgt_.mode, Camera::IDLE);
    EXPECT_EQ(core->drawer_.cameraSrc_.eye, Camera().eye);
}

// Tab counts paper_drawMode up modulo 10: ten presses from 0 print 1 through 9 and then 0, and
// leave it at 0. Tab is never forwarded to the mode.
TEST_F(Dispatch, TabStepsTheViewAndPrintsIt) {
    core->drawer_.paper_drawMode = 0;
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 10; ++i) handle_key('\t');
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "paper_drawMode: 1\npaper_drawMode: 2\npaper_drawMode: 3\npaper_drawMode: 4\npaper_drawMode: 5\n"
              "paper_drawMode: 6\npaper_drawMode: 7\npaper_drawMode: 8\npaper_drawMode: 9\npaper_drawMode: 0\n");
    EXPECT_EQ(core->drawer_.paper_drawMode, 0);
    EXPECT_TRUE(mode_.calls.empty());
}

// '5' flips SHOW_HIGHLIGHT and '1' flips SHOW_FACES. A second press restores every toggle, and
// digits used as toggles never reach the mode.
TEST_F(Dispatch, DigitsFlipTheirToggle) {
    bool before[Drawer::SHOW_COUNT];
    std::copy(core->drawer_.show_, core->drawer_.show_ + Drawer::SHOW_COUNT, before);
    handle_key('5');
    EXPECT_NE(core->drawer_.show_[Drawer::SHOW_HIGHLIGHT], before[Drawer::SHOW_HIGHLIGHT]);
    handle_key('5');
    for (int i = 0; i < Drawer::SHOW_COUNT; ++i) EXPECT_EQ(core->drawer_.show_[i], before[i]) << i;
    handle_key('1');
    EXPECT_NE(core->drawer_.show_[Drawer::SHOW_FACES], before[Drawer::SHOW_FACES]);
    handle_key('1');
    EXPECT_TRUE(mode_.calls.empty());
}

// The shell asks next() on every Space press and switches only when it returns a mode. The new
// mode receives no reset call.
TEST_F(Dispatch, SpaceSwitchesToTheSuccessorWithoutReset) {
    handle_key(' ');  // no successor: stays
    EXPECT_EQ(core->state_, &mode_);
    RecordingState successor;
    mode_.successor = &successor;
    handle_key(' ');
    EXPECT_EQ(core->state_, &successor);
    EXPECT_EQ(mode_.calls, (std::vector<std::string>{"next", "next"}));
    EXPECT_TRUE(successor.calls.empty());
}

TEST_F(Dispatch, OtherKeysReachTheMode) {
    // '0' is not a toggle and goes to the mode, as do Enter, Backspace, letters and a negative
    // char value.
    for (signed char k : std::vector<signed char>{'0', '\r', '\b', 'a', 'z', 'Z', static_cast<signed char>(200)}) handle_key(k);
    EXPECT_EQ(mode_.calls, (std::vector<std::string>{"key 48", "key 13", "key 8", "key 97", "key 122", "key 90",
                                                      "key -56"}));
}

// KEY_OTHER, the code for Insert, reaches the mode and is logged as 20.
TEST_F(Dispatch, EverySpecialKeyReachesTheMode) {
    core->state_->special_key(special_key_code(GLUT_KEY_INSERT));
    EXPECT_EQ(mode_.calls, std::vector<std::string>{"special 20"});
}

// Each kind of change marks exactly its display lists, and leaves the others as they were.
struct ListMarkCase {
    // The Drawer method under test, called through a member-function pointer, and the list indices
    // it must mark.
    const char* name;
    void (Drawer::*mark)();
    std::vector<int> lists;
};

class ListMarks : public Dispatch, public ::testing::WithParamInterface<ListMarkCase> {};

TEST_P(ListMarks, MarkExactlyTheirLists) {
    Drawer& d = core->drawer_;
    // The first pass starts with every list clean and checks that exactly the named lists become
    // dirty. The second starts with every list dirty and checks that marking never cleans a list.
    for (bool others : {false, true}) {
        for (RAVLO::DisplayList& list : d.lists_) list.dirty_ = others;
        (d.*GetParam().mark)();
        for (int i = 0; i < Drawer::LIST_COUNT; ++i) {
            const bool named = std::count(GetParam().lists.begin(), GetParam().lists.end(), i) > 0;
            EXPECT_EQ(d.lists_[i].dirty_, named || others) << "list " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drawer, ListMarks,
    ::testing::Values(
        ListMarkCase{"MeshesChanged", &Drawer::mark_meshes_changed,
                     {Drawer::LIST_SRC_FACES, Drawer::LIST_SRC_EDGES, Drawer::LIST_TGT_FACES, Drawer::LIST_TGT_EDGES,
                      Drawer::LIST_PICK_SRC, Drawer::LIST_PICK_TGT}},
        ListMarkCase{"SourceFacesChanged", &Drawer::mark_source_faces_changed, {Drawer::LIST_SRC_FACES}},
        ListMarkCase{"TargetPatchChanged", &Drawer::mark_target_patch_changed,
                     {Drawer::LIST_TGT_FACES, Drawer::LIST_TGT_EDGES}},
        ListMarkCase{"TargetMeshReplaced", &Drawer::mark_target_mesh_replaced,
                     {Drawer::LIST_TGT_FACES, Drawer::LIST_TGT_EDGES, Drawer::LIST_PICK_TGT}},
        ListMarkCase{"OffsetChanged", &Drawer::mark_offset_changed,
                     {Drawer::LIST_PAPER_X, Drawer::LIST_PAPER_Y, Drawer::LIST_PAPER_Z}}),
    [](const ::testing::TestParamInfo<ListMarkCase>& i) { return std::string(i.param.name); });

// The events of the shell mark theirs: a toggle key and a reset the source faces alone.
TEST_F(Dispatch, ToggleKeysAndResetMarkOnlyTheSourceFaces) {
    Drawer& d = core->drawer_;
    // Pressing '7' twice leaves the toggles as they were but must still mark the source faces.
    for (const char* event : {"toggle", "reset"}) {
        for (RAVLO::DisplayList& list : d.lists_) list.dirty_ = false;
        if (std::string(event) == "toggle") {
            handle_key('7');
            handle_key('7');
        } else {
            // state_ is set back to the recording mode after core->reset(), so the rest of the
            // test and TearDown work on it whatever reset leaves there.
            core->reset();
            core->state_ = &mode_;
        }
        for (int i = 0; i < Drawer::LIST_COUNT; ++i)
            EXPECT_EQ(d.lists_[i].dirty_, i == Drawer::LIST_SRC_FACES) << event << ", list " << i;
    }
}

// A mode that overrides nothing ignores every event: Space keeps it, its name is empty.
TEST(StateDefaults, DoNothing) {
    // Uses the base State behaviour only: next() gives nullptr and name() is empty, and the mouse
    // and key calls are only expected to return.
    struct Plain : State {} plain;
    EXPECT_EQ(plain.next(), nullptr);
    EXPECT_EQ(plain.name(), "");
    plain.mouse_down(1, 2, true, false);
    plain.key('x');
}

}  // namespace
