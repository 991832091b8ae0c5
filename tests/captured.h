// Diagnostics printed to memory rather than to standard error, to be compared.
#pragma once

#include "../exambank/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct Captured {
	char *text = nullptr;
	size_t size = 0;
	FILE *out = open_memstream(&text, &size);
	Diagnostics d;
	explicit Captured(const std::string &file = "in") : d(file, out) {}
	Captured(const Captured &) = delete;
	Captured &operator=(const Captured &) = delete;
	~Captured()
	{
		fclose(out);
		free(text);
	}
	std::string printed()
	{
		fflush(out);
		return std::string(text, size);
	}
	// Each diagnostic as "LINE: KIND: TEXT", the file name left out.
	std::vector<std::string> lines()
	{
		std::vector<std::string> said;
		std::string all = printed(), file = d.file() + ":";
		for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
			std::string line = all.substr(at, end - at);
			EXPECT_TRUE(line.starts_with(file)) << line;
			said.push_back(line.substr(file.size()));
		}
		return said;
	}
};
