// The GL test harness fails cleanly, without ending the process, when there is no usable display.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "GLTestContext.h"

struct DisplayCase {
    const char* what;
    const char* display;  // null: unset
    const char* reason;   // part of the reason given
};

void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.what; }

class GLTestContextWithoutDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(GLTestContextWithoutDisplay, ReportsWhyAndKeepsRunning) {
    const DisplayCase& c = GetParam();
    if (c.display)
        setenv("DISPLAY", c.display, 1);
    else
        unsetenv("DISPLAY");
    std::string why;
    EXPECT_FALSE(GLTestContext::ready(&why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_EQ(GLTestContext::window(), 0);
    // Asking again gives the same answer, still without exiting.
    std::string again;
    EXPECT_FALSE(GLTestContext::ready(&again));
    EXPECT_EQ(again, why);
}

INSTANTIATE_TEST_SUITE_P(Displays, GLTestContextWithoutDisplay,
                         ::testing::Values(DisplayCase{"unset", nullptr, "DISPLAY is not set"},
                                           DisplayCase{"empty", "", "DISPLAY is not set"},
                                           DisplayCase{"no server", ":65000", "cannot open X display \":65000\""}));

// A GL test without a context fails in SetUp, naming the reason.
class SetUpProbe : public GLTest {
public:
    void TestBody() override {}
    void set_up() { SetUp(); }
};

SetUpProbe* g_probe = nullptr;

TEST(GLTestWithoutDisplay, FailsInSetUpWithTheReason) {
    unsetenv("DISPLAY");
    SetUpProbe probe;
    g_probe = &probe;
    EXPECT_FATAL_FAILURE(g_probe->set_up(), "no GL context: DISPLAY is not set");
}
