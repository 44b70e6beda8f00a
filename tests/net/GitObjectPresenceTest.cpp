// Objects found by listing the loose-object folders, on repositories the git
// command line makes and then damages or links. Each case is asked twice:
// with an object database of no stores, where only what the listing shows
// counts, so the case shows what the listing trusts; and with the
// repository's own, where every answer must be the library's.
#include <git2.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GitTestSupport.h"
#include "net/GitConsole.h"
#include "net/GitObjectPresence.h"

namespace {

class GitObjectPresence : public ::testing::Test {
 protected:
  void SetUp() override { git_libgit2_init(); }
  void TearDown() override { git_libgit2_shutdown(); }

  // present[i] for each id, listing only or with the repository's stores.
  std::vector<bool> Present(const std::vector<git_oid>& ids, bool listingOnly) const {
    git_repository* rawRepository = nullptr;
    EXPECT_EQ(git_repository_open(&rawRepository, box_.Path("repo").c_str()), 0);
    const GCore::GitPtr<git_repository> repository(rawRepository);
    git_odb* rawOdb = nullptr;
    EXPECT_EQ(listingOnly ? git_odb_new(&rawOdb) : git_repository_odb(&rawOdb, repository.get()), 0);
    const GCore::GitPtr<git_odb> odb(rawOdb);
    return GCore::GitObjectsPresent(repository.get(), odb.get(), ids);
  }

  GitSandbox box_;
};

TEST_F(GitObjectPresence, TheListingTrustsOnlyRegularFilesOfTheLibrarysNames) {
  // $F is the blob's loose file, $D its fan-out folder, $Z the zero id's
  // file, $A a place outside the repository.
  const struct {
    const char* what;
    const char* damage;
    bool zeroId;  // the zero id is asked too
    std::vector<bool> listed;
    std::vector<bool> present;
  } cases[] = {
      {"a loose object", "true", false, {true}, {true}},
      {"an object only in a pack", "git repack -adq", false, {false}, {true}},
      {"the fan-out folder a link to a folder holding the object", "mv $D $A && ln -s $A $D", false, {false}, {true}},
      {"the objects folder a link", "mv .git/objects $A && ln -s $A .git/objects", false, {false}, {true}},
      {"the object's file a link to it", "mv $F $A && ln -s $A $F", false, {false}, {true}},
      {"the object's file a link to nothing", "rm $F && ln -s $A $F", false, {false}, {false}},
      {"the object's file named in upper case", "mv $F $D/$(basename $F | tr a-f A-F)", false, {false}, {false}},
      {"a FIFO for the fan-out folder", "rm -r $D && mkfifo $D", false, {false}, {false}},
      {"a file for the zero id", "mkdir -p $(dirname $Z) && touch $Z", true, {true, false}, {true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    box_.Sh("rm -rf repo away && git init -q repo && echo alpha > repo/a.txt && git -C repo add a.txt");
    const std::string blob = box_.Sh("git -C repo rev-parse :a.txt").substr(0, 40);
    box_.Sh("cd repo && F=.git/objects/" + blob.substr(0, 2) + "/" + blob.substr(2) +
            " && D=$(dirname $F) && A=$(cd .. && pwd)/away && Z=" + ".git/objects/00/" + std::string(38, '0') +
            " && { " + c.damage + "; }");
    std::vector<git_oid> ids(1);
    git_oid_fromstr(&ids[0], blob.c_str());
    if (c.zeroId) ids.push_back(git_oid{});
    EXPECT_EQ(Present(ids, true), c.listed);
    EXPECT_EQ(Present(ids, false), c.present);
  }
}

// An index names one object once for each file of its content.
TEST_F(GitObjectPresence, AnObjectNamedManyTimesIsPresentForEach) {
  box_.Sh(
      "git init -q repo && cd repo && echo same > a.txt && echo same > b.txt && echo other > c.txt &&"
      " git add . && git rev-parse :a.txt :c.txt :b.txt :a.txt > ../ids");
  std::vector<git_oid> ids;
  const std::string listed = box_.Sh("cat ids");
  for (size_t at = 0; at + 40 <= listed.size(); at += 41) {
    ids.emplace_back();
    git_oid_fromstrn(&ids.back(), listed.c_str() + at, 40);
  }
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(Present(ids, true), std::vector<bool>(4, true));
}

}  // namespace
