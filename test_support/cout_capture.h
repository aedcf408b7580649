// CoutCapture collects what is written to std::cout while it lives, so a unit
// test can check the text that a program's functions write.
#ifndef TEST_SUPPORT_COUT_CAPTURE_H
#define TEST_SUPPORT_COUT_CAPTURE_H

#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

class CoutCapture {
public:
    CoutCapture() : old_(std::cout.rdbuf(text_.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(old_); }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;
    std::string Text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* old_;
};

#endif
