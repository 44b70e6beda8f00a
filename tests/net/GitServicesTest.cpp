// What every console command shares: the command table, the printers, path
// quoting, file modes, certificate checks, progress lines and credentials.
#include <git2.h>
#include <git2/sys/credential.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "GitTestSupport.h"
#include "net/GitChangeCommands.h"
#include "net/GitConsole.h"
#include "net/GitCredentialStore.h"
#include "net/GitRemoteServices.h"
#include "net/GitText.h"

namespace {

class GitServices : public ::testing::Test {
 protected:
  void SetUp() override {
    git_libgit2_init();
    GCore::TakeGitOutput();
  }
  void TearDown() override { git_libgit2_shutdown(); }
};

TEST_F(GitServices, TheCommandTableHasThirtyRowsFoundByExactName) {
  const auto table = GCore::GitCommandTable();
  ASSERT_EQ(table.size(), 30u);
  EXPECT_STREQ(table.front().name, "add");
  EXPECT_STREQ(table.back().name, "write-tree");
  std::set<std::string> names;
  for (const GCore::GitCommand& row : table) names.insert(row.name);
  EXPECT_EQ(names.size(), 30u);

  EXPECT_EQ(GCore::FindGitCommand("add"), &GCore::GitAdd);
  EXPECT_EQ(GCore::FindGitCommand("checkout-index"), &GCore::GitCheckoutIndex);
  EXPECT_EQ(GCore::FindGitCommand("checkout"), &GCore::GitCheckout);
  EXPECT_EQ(GCore::FindGitCommand("write-tree"), &GCore::GitWriteTree);
  for (const char* near : {"Add", "ad", "add ", "", "checkout-inde", "write-tree2"}) {
    EXPECT_EQ(GCore::FindGitCommand(near), nullptr) << near;
  }
}

TEST_F(GitServices, PrintersLeaveOneRecordPerCall) {
  GCore::GitPrintOut("\n");
  EXPECT_EQ(GCore::TakeGitOutput(), "");
  GCore::GitPrintErr(stderr, "\n");
  GCore::GitPrintOut("%s=%d\n", "n", 5);
  GCore::GitPrintOut("%s", "");
  EXPECT_EQ(GCore::TakeGitOutput(), "0\n1n=5\n1");

  git_error_clear();
  GCore::CheckLibgitError();
  git_error_set_str(GIT_ERROR_INVALID, "something broke");
  GCore::CheckLibgitError();
  EXPECT_EQ(GCore::TakeGitOutput(),
            "0libgit error: No detailed error message!\n0libgit error (3): something broke\n");
}

TEST_F(GitServices, PathsAreQuotedAsGitQuotesThem) {
  struct Case {
    const char* path;
    const char* printed;
  };
  const Case cases[] = {
      {"a/b.txt", "a/b.txt"},
      {"a\tb", "\"a\\tb\""},
      {"caf\xc3\xa9", "\"caf\\303\\251\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"\a\b\v\f\r\n", "\"\\a\\b\\v\\f\\r\\n\""},
      {"\x01\x1f\x7f", "\"\\001\\037\\177\""},
      {"~ !#$%&'()*+,-./:;<=>?@[]^_`{|}", "~ !#$%&'()*+,-./:;<=>?@[]^_`{|}"},
  };
  for (const Case& c : cases) {
    std::string out = "prefix:";
    EXPECT_EQ(GCore::GitPrintPath(c.path, &out), std::strlen(c.printed)) << c.printed;
    EXPECT_EQ(out, std::string("prefix:") + c.printed);
    EXPECT_EQ(GCore::GitPrintPath(c.path, nullptr), std::strlen(c.printed));
  }
}

TEST_F(GitServices, FileModesNormaliseToTheFourGitModes) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0100644, 0100644}, {0100600, 0100644}, {0100755, 0100755}, {0100744, 0100755},
      {0100655, 0100644}, {040000, 0160000},  {040755, 0160000},  {0160000, 0160000},
      {0120777, 0120000},
  };
  for (const auto& [mode, normal] : cases) EXPECT_EQ(GCore::GitFileModeNormalise(mode), normal) << std::oct << mode;
}

TEST_F(GitServices, AnUnverifiedCertificateIsAcceptedOnlyWhileGitSslNoVerifyIsTrue) {
  unsetenv("GIT_SSL_NO_VERIFY");
  EXPECT_TRUE(GCore::GitCertificateAccepted(1));
  EXPECT_FALSE(GCore::GitCertificateAccepted(0));
  EXPECT_EQ(GCore::GitCertificateCheck(nullptr, 1, "host", nullptr), 0);
  EXPECT_EQ(GCore::GitCertificateCheck(nullptr, 0, "host", nullptr), GIT_PASSTHROUGH);
  EXPECT_EQ(GCore::TakeGitOutput(), "");
  const std::string notice =
      "0Ignoring that certificate could not be verified as GIT_SSL_NO_VERIFY variable is set.\n";
  for (const char* value : {"1", "true", "yes", "on", "2k"}) {
    setenv("GIT_SSL_NO_VERIFY", value, 1);
    EXPECT_TRUE(GCore::GitCertificateAccepted(0)) << value;
    EXPECT_EQ(GCore::TakeGitOutput(), notice) << value;
  }
  for (const char* value : {"0", "no", "off", "false", "maybe", ""}) {
    setenv("GIT_SSL_NO_VERIFY", value, 1);
    EXPECT_FALSE(GCore::GitCertificateAccepted(0)) << value;
    EXPECT_EQ(GCore::TakeGitOutput(), "") << value;
  }
  unsetenv("GIT_SSL_NO_VERIFY");
}

TEST_F(GitServices, ProgressAndReferenceLinesKeepTheirLayout) {
  GCore::GitProgress progress;
  git_indexer_progress stats = {};
  stats.total_objects = 12;
  stats.received_objects = 3;
  stats.received_bytes = 2048;
  EXPECT_EQ(GCore::GitFetchProgressCb(&stats, &progress), 0);
  EXPECT_EQ(GCore::TakeGitOutput(),
            "0net  25% (   2 kb,     3/   12)  /  idx   0% (    0/   12)  /  chk   0% (   0/   0)\r");
  GCore::GitCheckoutProgressCb("a.txt", 1, 3, &progress);
  EXPECT_EQ(progress.path, "a.txt");
  EXPECT_EQ(GCore::TakeGitOutput(),
            "0net  25% (   2 kb,     3/   12)  /  idx   0% (    0/   12)  /  chk  33% (   1/   3)\r");

  git_oid zero = {};
  git_oid a;
  git_oid b;
  git_oid_fromstr(&a, "0123456789abcdef0123456789abcdef01234567");
  git_oid_fromstr(&b, "fedcba9876543210fedcba9876543210fedcba98");
  EXPECT_EQ(GCore::GitUpdateTipsCb("refs/remotes/origin/master", &zero, &a, nullptr), 0);
  EXPECT_EQ(GCore::GitUpdateTipsCb("refs/tags/v1", &a, &b, nullptr), 0);
  EXPECT_EQ(GCore::GitPushStatusCb("refs/heads/master", nullptr, nullptr), 0);
  EXPECT_EQ(GCore::GitPushStatusCb("refs/heads/x", "rejected", nullptr), 0);
  EXPECT_EQ(GCore::GitSidebandCb("Counting objects\nextra", 17, nullptr), 0);
  EXPECT_EQ(GCore::TakeGitOutput(),
            "1[new]     0123456789abcdef0123 refs/remotes/origin/master\n"
            "1[updated] 0123456789..fedcba9876 refs/tags/v1\n"
            "1refs/heads/master: Ok\n"
            "1refs/heads/x: rejected\n"
            "1remote: Counting objects\n");
}

TEST_F(GitServices, StoredCredentialsServeTheirSchemeHostAndPort) {
  const std::string store =
      "not a url\n"
      "https://nohost@\n"
      "https://alice:p%40ss%3a@example.org\r\n"
      "https://bob:pw@other.org:8443/only/this/path\n"
      "https://carol:second@example.org\n";
  struct Case {
    const char* url;
    const char* user;  // null: none
    const char* password;
  };
  const Case cases[] = {
      {"https://example.org/game.git", "alice", "p@ss:"},
      {"https://alice@example.org/game.git", "alice", "p@ss:"},
      {"https://carol@example.org/game.git", "carol", "second"},
      {"https://dave@example.org/game.git", nullptr, nullptr},
      {"https://other.org:8443/another/path", "bob", "pw"},
      {"https://other.org/game.git", nullptr, nullptr},
      {"http://example.org/game.git", nullptr, nullptr},
      {"example.org", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const auto found = GCore::FindStoredCredential(store, c.url);
    ASSERT_EQ(found.has_value(), c.user != nullptr) << c.url;
    if (!found) continue;
    EXPECT_EQ(found->user, c.user) << c.url;
    EXPECT_EQ(found->password, c.password) << c.url;
  }
}

std::pair<std::string, std::string> UserAndPassword(git_credential* credential) {
  auto* plain = reinterpret_cast<git_credential_userpass_plaintext*>(credential);
  return {plain->username, plain->password};
}

// Credentials come from the environment or a configured file, never from a
// console: without either the transfer fails at once with a clear error.
TEST_F(GitServices, TheCredentialCallbackNeverWaitsForInput) {
  GitSandbox box;
  unsetenv("QUARVELIN_GIT_USERNAME");
  unsetenv("QUARVELIN_GIT_PASSWORD");
  unsetenv("QUARVELIN_GIT_CREDENTIALS");
  const char* url = "https://example.org/game.git";
  const std::string prompts =
      "1Enter user name for https://example.org/game.git: 1Enter password for https://example.org/game.git: ";
  git_credential* credential = nullptr;

  EXPECT_EQ(GCore::GitCredentialPrompt(&credential, "http://example.org/game.git", nullptr, 0, nullptr),
            GIT_PASSTHROUGH);
  EXPECT_EQ(GCore::TakeGitOutput(), "");

  EXPECT_EQ(GCore::GitCredentialPrompt(&credential, url, nullptr, 0, nullptr), GIT_EAUTH);
  EXPECT_EQ(credential, nullptr);
  EXPECT_EQ(GCore::TakeGitOutput(), prompts);
  EXPECT_NE(std::string(git_error_last()->message).find("no credential for https://example.org/game.git"),
            std::string::npos);

  box.Write("credentials", "https://filed:secret@example.org\n");
  setenv("QUARVELIN_GIT_CREDENTIALS", box.Path("credentials").c_str(), 1);
  ASSERT_EQ(GCore::GitCredentialPrompt(&credential, url, nullptr, 0, nullptr), 0);
  EXPECT_EQ(UserAndPassword(credential), std::make_pair(std::string("filed"), std::string("secret")));
  git_credential_free(credential);
  EXPECT_EQ(GCore::TakeGitOutput(), prompts);

  setenv("QUARVELIN_GIT_USERNAME", "player", 1);
  setenv("QUARVELIN_GIT_PASSWORD", "hunter2", 1);
  ASSERT_EQ(GCore::GitCredentialPrompt(&credential, url, nullptr, 0, nullptr), 0);
  EXPECT_EQ(UserAndPassword(credential), std::make_pair(std::string("player"), std::string("hunter2")));
  git_credential_free(credential);
  GCore::TakeGitOutput();
  unsetenv("QUARVELIN_GIT_USERNAME");
  unsetenv("QUARVELIN_GIT_PASSWORD");
  unsetenv("QUARVELIN_GIT_CREDENTIALS");
}

TEST_F(GitServices, IndexInfoLinesTakeGitsLayouts) {
  const std::string id(40, 'a');
  struct Case {
    std::string line;
    bool parsed;
    uint32_t mode;
    int stage;
    const char* path;
  };
  const Case cases[] = {
      {"100644 " + id + "\tdir/file.txt\n", true, 0100644, 0, "dir/file.txt"},
      {"100755 blob " + id + "\trun.sh\r\n", true, 0100755, 0, "run.sh"},
      {"100644 " + id + " 2\tconflict.txt", true, 0100644, 2, "conflict.txt"},
      {"160000 commit " + id + "\tmodule", true, 0160000, 0, "module"},
      {"100644 " + id + "\tname with spaces", true, 0100644, 0, "name with spaces"},
      {"100644 " + id, false, 0, 0, ""},
      {"100644 " + id + "\t", false, 0, 0, ""},
      {"", false, 0, 0, ""},
      {"\n", false, 0, 0, ""},
      {"10064x " + id + "\tf", false, 0, 0, ""},
      {"99999999 " + id + "\tf", false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    GCore::IndexInfoLine line;
    ASSERT_EQ(GCore::ParseIndexInfoLine(c.line, line), c.parsed) << c.line;
    if (!c.parsed) continue;
    EXPECT_EQ(line.mode, c.mode) << c.line;
    EXPECT_EQ(line.id, id) << c.line;
    EXPECT_EQ(line.stage, c.stage) << c.line;
    EXPECT_EQ(line.path, c.path) << c.line;
  }
  GCore::IndexInfoLine line;
  ASSERT_TRUE(GCore::ParseIndexInfoLine("100644 0123zz\tbad.txt", line));
  EXPECT_EQ(line.id, "0123zz");
}

TEST_F(GitServices, LsFilesPatternsMatchFoldersAndPrefixes) {
  struct Case {
    const char* path;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"docs", "docs", true},          {"docs/a.txt", "docs", true}, {"docs2/b.txt", "docs", false},
      {"doc", "docs", false},          {"docs2/b.txt", "do*", true}, {"dox.txt", "do*", true},
      {"a.txt", "*", true},            {"a.txt", "do*", false},      {"docs/x/y", "docs/x", true},
      {"docs/a.txt", "docs/*.md", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GCore::LsFilesPatternMatches(c.path, c.pattern), c.matches) << c.path << " " << c.pattern;
  }
}

// Declared last: stopping is for good, for the rest of the process.
TEST_F(GitServices, TransfersAreCutShortOnceTheWorkerStops) {
  GCore::GitProgress progress;
  git_indexer_progress stats = {};
  EXPECT_EQ(GCore::GitFetchProgressCb(&stats, &progress), 0);
  EXPECT_EQ(GCore::GitSidebandCb("x", 1, nullptr), 0);
  GCore::StopGitWorker();
  EXPECT_EQ(GCore::GitFetchProgressCb(&stats, &progress), GIT_EUSER);
  EXPECT_EQ(GCore::GitSidebandCb("x", 1, nullptr), GIT_EUSER);
  GCore::TakeGitOutput();
}

}  // namespace
