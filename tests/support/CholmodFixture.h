#pragma once
// A test fixture that runs each test inside a fresh CHOLMOD context and checks, once the context is
// finished, that every byte CHOLMOD allocated was given back (all matrices of the test are gone by
// then).

#include <gtest/gtest.h>

#include <RAVLO/CholmodMatrix.h>

class CholmodFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(RAVLO::start_cholmod_common()); }
    void TearDown() override {
        RAVLO::finish_cholmod_common();
        EXPECT_EQ(RAVLO::g_cholmod_common.malloc_count, 0u);
        EXPECT_EQ(RAVLO::g_cholmod_common.memory_inuse, 0u);
    }
};
