// Runs a fuzz target on files, or on every file of directories: the saved corpus and the
// inputs that once failed, replayed by the test suite without a fuzzer.
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

int replay(const std::string &path)
{
	FILE *file = fopen(path.c_str(), "rb");
	if (file == nullptr) {
		perror(path.c_str());
		return 1;
	}
	std::vector<uint8_t> data;
	int c;
	while ((c = getc(file)) != EOF)
		data.push_back((uint8_t)c);
	fclose(file);
	LLVMFuzzerTestOneInput(data.data(), data.size());
	return 0;
}

} // namespace

int main(int argc, char **argv)
{
	int failed = 0, files = 0;
	for (int i = 1; i < argc; i++) {
		DIR *dir = opendir(argv[i]);
		if (dir == nullptr) {
			failed |= replay(argv[i]);
			files++;
			continue;
		}
		while (struct dirent *e = readdir(dir))
			if (e->d_name[0] != '.') {
				failed |= replay(std::string(argv[i]) + "/" + e->d_name);
				files++;
			}
		closedir(dir);
	}
	printf("replayed %d inputs\n", files);
	return failed;
}
