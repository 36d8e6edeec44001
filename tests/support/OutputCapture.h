#pragma once
// What a piece of code writes on standard output or standard error (file descriptors 1 and 2, so
// printf, std::cout and std::cerr alike), for tests of the program's messages.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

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

// The lines of captured output, without their ends.
inline std::vector<std::string> output_lines(const std::string& out) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        result.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return result;
}
