/*
 * Checks that an empty scene can be built and stepped once by 0.1 s.
 */
#include <gtest/gtest.h>
#include "engine/core/Scene.h"
TEST(Smoke, Builds) { engine::Scene s; s.Step(0.1f); }
