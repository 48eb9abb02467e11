#pragma once
// Precompiled header of the test binaries: the common one and GoogleTest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pch_comum.hpp"
