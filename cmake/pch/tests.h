// Precompiled header of the test programs: the widgets header and GoogleTest/GoogleMock.
#pragma once
#ifdef __cplusplus
#include "widgets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#endif
