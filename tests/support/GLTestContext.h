#pragma once
// The GL context of a test program and the base class of every GL test.
//
// One hidden freeglut window per process, made on the first GL test and kept until exit, with GLEW
// loaded and the extensions the program needs checked. Without a usable X display the GL tests fail
// with the reason; the process is never ended (freeglut would exit on its own).
//
//     class MyGLTest : public GLTest {};
//     TEST_F(MyGLTest, Something) { ... render into a FramebufferObject, read back, EXPECT ... }
//
// The window is hidden, so its own pixels are undefined: draw into framebuffer objects and read those
// back. GLTest::SetUp saves every attribute (glPushAttrib / glPushClientAttrib of all bits);
// TearDown fails the test for every GL error still pending and for matrix or attribute stacks left
// deeper than it found them, then restores the attributes and unbinds framebuffer, program, textures
// and renderbuffer, so each test starts from the same state.

#include <gtest/gtest.h>

#include <string>

class GLTestContext {
public:
    // Makes the context on the first call; false (and why) when there is none. A missing display is
    // looked for again at the next call.
    static bool ready(std::string* why = nullptr);
    // The freeglut window id (0 without a context).
    static int window();
};

class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    bool have_context_ = false;
};
