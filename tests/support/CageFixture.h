#pragma once
// A test fixture for the cage pipeline: a fresh CHOLMOD context per test (leaks checked).

#include "CholmodFixture.h"
#include "cage/CageGenMesh.h"

using CageFixture = CholmodFixture;
