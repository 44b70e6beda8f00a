// Looking files up below a working folder without following links, for many
// paths in a row: what the repository's paths may not make it hold open.
#include <dirent.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/TempRoot.h"
#include "net/GitWorkFolder.h"

namespace {

int OpenDescriptors() {
  DIR* listing = opendir("/proc/self/fd");
  if (!listing) return -1;
  int count = 0;
  while (readdir(listing)) ++count;
  closedir(listing);
  return count;
}

TEST(GitLstatCursor, APathDeeperThanItKeepsHoldsNoMoreFoldersOpen) {
  TempRoot root;
  constexpr size_t kDepth = 3 * GCore::GitLstatCursor::kKeptFolders;
  std::string folder;
  for (size_t i = 0; i < kDepth; ++i) folder += "d/";
  root.Write(folder + "leaf", "x");
  root.Write(folder + "other", "y");

  const int before = OpenDescriptors();
  GCore::GitLstatCursor cursor(root.Path());
  struct stat status;
  for (const char* leaf : {"leaf", "other"}) {
    SCOPED_TRACE(leaf);
    ASSERT_EQ(cursor.Lstat(folder + leaf, status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_LE(OpenDescriptors() - before, static_cast<int>(GCore::GitLstatCursor::kKeptFolders) + 1);
  }
}

// Enough paths for several threads, each thread's run holding files,
// missing names and paths beyond a link: every answer is the one a lone
// look-up gives, whichever thread took the path.
TEST(GitLstatCursor, ManyPathsSpreadOverThreadsGetTheAnswersOfLoneLookUps) {
  TempRoot root;
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) {
    const std::string folder = "f" + std::to_string(i / 300) + "/";
    const std::string name = folder + "n" + std::to_string(i);
    switch (i % 7) {
      case 0:
        names.push_back(folder + "missing" + std::to_string(i));
        break;
      case 1:
        names.push_back("link/n" + std::to_string(i));
        break;
      default:
        root.Write(name, std::string(static_cast<size_t>(i % 13), 'x'));
        names.push_back(name);
    }
  }
  root.Write("away/x", "x");
  ASSERT_EQ(symlink(root.Path("away").c_str(), root.Path("link").c_str()), 0);
  std::sort(names.begin(), names.end());
  std::vector<const char*> paths;
  for (const std::string& name : names) paths.push_back(name.c_str());

  const std::vector<GCore::GitLstatResult> found = GCore::GitLstatMany(root.Path(), paths);
  ASSERT_EQ(found.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    struct stat alone;
    const int error = GCore::GitLstatBelow(root.Path(), paths[i], alone) == 0 ? 0 : errno;
    ASSERT_EQ(found[i].error, error);
    if (error == 0) {
      EXPECT_EQ(found[i].status.st_ino, alone.st_ino);
      EXPECT_EQ(found[i].status.st_size, alone.st_size);
    }
  }
}

}  // namespace
