// The texts of the labelled GL checks, without a context.
#include <gtest/gtest.h>

#include <RAVLO/GLCheck.h>

#include <string>

using namespace RAVLO;

// Parameterized tests check the text that gl_error_text and framebuffer_status_text give for each
// GL code, with no GL context needed. Each CodeText pairs a code with its expected string. One
// suite feeds the pairs to gl_error_text and the other to framebuffer_status_text, comparing by
// content. The cases include codes outside the named set, so the fallback texts are pinned too.
struct CodeText {
    GLenum code;
    const char* text;
};

class GLErrorText : public ::testing::TestWithParam<CodeText> {};

// EXPECT_STREQ compares characters, not pointers, so the function may return any storage with the
// right text.
TEST_P(GLErrorText, NamesEveryCode) { EXPECT_STREQ(gl_error_text(GetParam().code), GetParam().text); }

// Besides the named errors, an arbitrary code and GL_NO_ERROR both expect the fallback "unknown
// code".
INSTANTIATE_TEST_SUITE_P(Codes, GLErrorText,
                         ::testing::Values(CodeText{GL_INVALID_ENUM, "invalid enumeration"},
                                           CodeText{GL_INVALID_VALUE, "invalid value"},
                                           CodeText{GL_INVALID_OPERATION, "invalid operation"},
                                           CodeText{GL_STACK_OVERFLOW, "stack overflow"},
                                           CodeText{GL_STACK_UNDERFLOW, "stack underflow"},
                                           CodeText{GL_OUT_OF_MEMORY, "out of memory"},
                                           CodeText{GL_INVALID_FRAMEBUFFER_OPERATION_EXT,
                                                    "invalid framebuffer operation"},
                                           CodeText{0x1234, "unknown code"}, CodeText{GL_NO_ERROR, "unknown code"}));

class FramebufferStatusText : public ::testing::TestWithParam<CodeText> {};

TEST_P(FramebufferStatusText, GivesTheReason) {
    EXPECT_STREQ(framebuffer_status_text(GetParam().code), GetParam().text);
}

// The complete status and an arbitrary code both expect an empty string, not a reason text.
INSTANTIATE_TEST_SUITE_P(
    Statuses, FramebufferStatusText,
    ::testing::Values(
        CodeText{GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT, "Framebuffer incomplete, incomplete attachment"},
        CodeText{GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT, "Framebuffer incomplete, missing attachment"},
        CodeText{GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT,
                 "Framebuffer incomplete, attached images must have same dimensions"},
        CodeText{GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT,
                 "Framebuffer incomplete, attached images must have same format"},
        CodeText{GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT, "Framebuffer incomplete, missing draw buffer"},
        CodeText{GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT, "Framebuffer incomplete, missing read buffer"},
        CodeText{GL_FRAMEBUFFER_UNSUPPORTED_EXT, "Unsupported framebuffer format"},
        CodeText{GL_FRAMEBUFFER_COMPLETE_EXT, ""}, CodeText{0x1234, ""}));
