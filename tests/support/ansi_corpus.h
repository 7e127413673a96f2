#pragma once
// The ANSI corpus: real screen files that no one here wrote, kept outside the repository.
// The tests find it through ASTROLUX_ANSI_CORPUS or in shared/ansi-corpus beside the
// repository; where it is in neither place, the tests that need it skip and say why.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// The corpus folder, or an empty path when there is none.
inline std::filesystem::path AnsiCorpusFolder() {
  std::error_code error;
  if (const char* set = std::getenv("ASTROLUX_ANSI_CORPUS"); set != nullptr && *set != '\0') {
    return std::filesystem::is_directory(set, error) ? std::filesystem::path(set)
                                                     : std::filesystem::path();
  }
  const std::filesystem::path beside =
      std::filesystem::path(ASTROLUX_SOURCE_DIR) / ".." / "shared" / "ansi-corpus";
  return std::filesystem::is_directory(beside, error) ? beside : std::filesystem::path();
}

inline std::string ReadAnsiCorpusFile(const std::string& name) {
  std::ifstream in(AnsiCorpusFolder() / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// For a test's first line: GTEST_SKIP has to be called from the test body itself.
#define SKIP_WITHOUT_ANSI_CORPUS()                                                          \
  if (AnsiCorpusFolder().empty())                                                           \
  GTEST_SKIP() << "no ANSI corpus: set ASTROLUX_ANSI_CORPUS to its folder or put it at "    \
                  "shared/ansi-corpus beside the repository"
