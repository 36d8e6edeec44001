#pragma once
// Keeps the program's progress lines (timers, counts) out of a benchmark's report: standard output
// goes nowhere while one of these lives.

#include <iostream>
#include <streambuf>

class QuietStdout {
public:
    QuietStdout() : old_(std::cout.rdbuf(&null_)) {}
    ~QuietStdout() { std::cout.rdbuf(old_); }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    struct Null : std::streambuf {
        int overflow(int c) override { return c; }
    } null_;
    std::streambuf* old_;
};
