#pragma once
// A test fixture for the cage pipeline: a fresh CHOLMOD context per test (leaks checked), and the
// settings and the Laplacian flag at their start values before and after each test.

#include "CholmodFixture.h"
#include "app/Config.h"
#include "cage/CageGenMesh.h"

class CageFixture : public CholmodFixture {
protected:
    void SetUp() override {
        CholmodFixture::SetUp();
        Config::set_default();
        g_laplacian_optimization = true;
    }
    void TearDown() override {
        Config::set_default();
        g_laplacian_optimization = true;
        CholmodFixture::TearDown();
    }
};
