/*
 * Checks creating a file without replacing one, and flushing files and folders, inside folders
 * under the system's temporary directory. The functions return an error that reads as false on
 * success, so EXPECT_FALSE stands for success and EXPECT_TRUE for failure.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/platform.h"

namespace pelmora::platform {
namespace {

namespace fs = std::filesystem;

TEST(CreateNewFileTest, CreatesAnEmptyFileOnceAndNeverOverwrites) {
  const fs::path folder = fs::temp_directory_path() / "pelmora-new-file-test";
  // A run that was cut short may have left its file here, and the first creation would then fail.
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path path = folder / "copia ñandú.db";

  EXPECT_FALSE(CreateNewFile(path));
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);

  std::ofstream(path) << "kept";
  EXPECT_EQ(CreateNewFile(path), std::errc::file_exists);
  // Still the four bytes of "kept": the refused call did not truncate the file.
  EXPECT_EQ(fs::file_size(path), 4u);

  EXPECT_TRUE(CreateNewFile(folder / "missing" / "x.db"));
  fs::remove_all(folder);
}

TEST(FlushTest, FlushesAFileAndItsFolderAndFailsOnWhatIsMissing) {
  const fs::path folder = fs::temp_directory_path() / "pelmora-flush-test ñandú";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path path = folder / "copia.db";
  std::ofstream(path) << "kept";

  EXPECT_FALSE(FlushFile(path));
  EXPECT_FALSE(FlushFolder(folder));
  EXPECT_TRUE(FlushFile(folder / "missing.db"));
  EXPECT_TRUE(FlushFolder(folder / "missing"));
  EXPECT_TRUE(FlushFolder(path)) << "a file is no folder";
  fs::remove_all(folder);
}

}  // namespace
}  // namespace pelmora::platform
