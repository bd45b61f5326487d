#include "Model/Identity/UniqueIDFactory.h"

#include <gtest/gtest.h>

TEST(UniqueIDFactory, Placeholder) { UniqueIDFactory f; EXPECT_EQ(f.generate("WALL"), "WALL_0"); }
