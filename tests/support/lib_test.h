// The fixture of the library's tests: the library initialised and its
// error, abort and key flags clear before each test, the error and abort
// flags cleared after it, and a random source with the test file's seed.
#pragma once

#include <gtest/gtest.h>

#include <random>

#include "multiprec.h"

template <unsigned long long kSeed>
class LibTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitMulti();
        MuErr = 0;
        MuAbort = 0;
        KeyHit = 0;
    }
    void TearDown() override {
        MuAbort = 0;
        MuErr = 0;
    }
    std::mt19937_64 rng{kSeed};
};
