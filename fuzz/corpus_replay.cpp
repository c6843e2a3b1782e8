// Runs the fuzz target once on every file in the folders given, the way
// libFuzzer does when it is handed a corpus, for builds without libFuzzer.
// A broken check aborts; an empty corpus fails, so the run cannot pass by
// checking nothing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size);

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
      if (entry.is_regular_file()) {
        files.push_back(entry.path());
      }
    }
  }
  for (const std::filesystem::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
      static_cast<void>(
          std::fprintf(stderr, "cannot read %s\n", file.string().c_str()));
      return 1;
    }
    static_cast<void>(LLVMFuzzerTestOneInput(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
  static_cast<void>(std::printf("replayed %zu inputs\n", files.size()));
  return files.empty() ? 1 : 0;
}
