#pragma once
// What a piece of code writes on standard output or standard error (file descriptors 1 and 2, so
// printf, std::cout and std::cerr alike), for tests of the program's messages.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

inline std::string captured_stdout(const std::function<void()>& code) {
    std::cout.flush();
    ::testing::internal::CaptureStdout();
    code();
    std::cout.flush();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

inline std::string captured_stderr(const std::function<void()>& code) {
    std::cerr.flush();
    ::testing::internal::CaptureStderr();
    code();
    std::cerr.flush();
    std::fflush(stderr);
    return ::testing::internal::GetCapturedStderr();
}
