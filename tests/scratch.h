// A scratch folder of its own for each test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class ScratchFolder : public testing::Test {
protected:
	void SetUp() override
	{
		char name[] = "/tmp/scratch.XXXXXX";
		ASSERT_NE(mkdtemp(name), nullptr);
		folder = name;
	}
	void TearDown() override { std::filesystem::remove_all(folder); }

	std::string folder;
};
