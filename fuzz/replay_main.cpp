// Runs a fuzz target over every file of a corpus folder (and its subfolders), so the corpus
// replays as a regression test on any compiler.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// The linked fuzz target defines this. Its result is ignored below, so a failed check shows only
// by ending the process, as std::abort does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder or file>...\n", argv[0]);
        return 2;
    }
    int inputs = 0;
    auto runFile = [&](const std::filesystem::path& path) {
        // Binary mode hands the target the exact bytes, with no line-ending translation on
        // Windows.
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    };
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path root(argv[i]);
        // A missing path ends the run at once, even when earlier arguments have already replayed.
        if (!std::filesystem::exists(root)) {
            std::fprintf(stderr, "no corpus at %s\n", argv[i]);
            return 1;
        }
        if (std::filesystem::is_directory(root)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
                if (entry.is_regular_file()) runFile(entry.path());
            }
        } else {
            runFile(root);
        }
    }
    std::printf("replayed %d inputs\n", inputs);
    // Zero inputs count as failure, so an empty corpus folder cannot pass as a successful
    // regression run.
    return inputs > 0 ? 0 : 1;
}
