#pragma once
// Names parameterized cases after their `name` field.

#include <gtest/gtest.h>

#include <string>

struct CaseName {
    template <typename P>
    std::string operator()(const ::testing::TestParamInfo<P>& i) const {
        return i.param.name;
    }
};
