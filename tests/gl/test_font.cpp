// The on-screen font that tools/run.sh writes into run/config.xml: every mode name, drawn as the
// Drawer draws it (a polygon font at 48 px, 72 dpi, from x = 20), stays inside the left view of the
// default 1600 x 800 window. Reads the drawn pixels back.
#include <gtest/gtest.h>

#include <GL/glew.h>  // before every other GL header
#include <FTGL/ftgl.h>
#include <GL/glu.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "CoreGLTest.h"
#include "GLTestContext.h"

namespace {

const int DEFAULT_WINDOW_W = 1600;  // window_width's default; the left view is half of it
const int TEXT_X = 20;              // where the Drawer starts the mode name
const int STRIP_H = 80;             // rows enough for one line at 48 px

// The font path tools/run.sh names ("font=..."), empty when it names none.
std::string run_script_font() {
    std::ifstream in(std::string(MORVANE_SOURCE_DIR) + "/tools/run.sh");
    const std::regex assignment("^font=(\\S+)$");
    std::smatch match;
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, match, assignment)) return match[1];
    return "";
}

class RunFont : public GLTest {};

TEST_F(RunFont, EveryModeNameFitsInTheLeftViewOfTheDefaultWindow) {
    const std::string path = run_script_font();
    ASSERT_FALSE(path.empty()) << "tools/run.sh names no font";
    FTPolygonFont font(path.c_str());
    ASSERT_FALSE(font.Error()) << "cannot read " << path << " (tools/setup-debian12.sh installs it)";
    ASSERT_TRUE(font.FaceSize(48, 72));

    WindowStandIn strip(DEFAULT_WINDOW_W, STRIP_H);
    for (const char* name : {"Source Parameterization Mode", "Target Parameterization Mode", "Painting Mode"}) {
        strip.bind();
        glViewport(0, 0, DEFAULT_WINDOW_W, STRIP_H);
        glClearColor(1.f, 1.f, 1.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        gluOrtho2D(0, DEFAULT_WINDOW_W, 0, STRIP_H);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glTranslatef(float(TEXT_X), 20.f, 0.f);
        glColor3f(1.f, 0.f, 0.f);
        font.Render(name);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        strip.unbind();

        const std::vector<unsigned char> pixels = strip.pixels();
        int right = -1;  // the rightmost column the text covers
        for (int y = 0; y < STRIP_H; ++y)
            for (int x = 0; x < DEFAULT_WINDOW_W; ++x)
                if (pixels[(std::size_t(y) * DEFAULT_WINDOW_W + x) * 4 + 1] != 255) right = std::max(right, x);
        const int width = right + 1 - TEXT_X;
        RecordProperty(name, width);
        EXPECT_GT(width, 300) << name << ": the text was not drawn";
        EXPECT_LT(right, DEFAULT_WINDOW_W / 2) << name << " is " << width << " px wide in " << path;
    }
}

}  // namespace
