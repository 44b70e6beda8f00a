// The console's "write-tree" and "commit": trees and commits from the index.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "net/GitConsole.h"
#include "net/GitIndexTreeWriter.h"
#include "net/GitObjectPresence.h"

namespace GCore {

namespace {

// The entry's path below the prefix folder, or null when the entry is not
// below it. "docs" holds docs/a.txt (as a.txt) but not docs2/b.txt.
const char* PathBelow(const char* path, const std::string& prefix) {
  if (std::strncmp(path, prefix.c_str(), prefix.size()) != 0) return nullptr;
  const char* rest = path + prefix.size();
  if (prefix.back() != '/') {
    if (*rest != '/') return nullptr;
    ++rest;
  }
  return *rest ? rest : nullptr;
}

// The first entry at or below the prefix folder (all with none) whose object
// is not in the repository, or null; entries below trusted cached trees are
// not looked at, as git does not look at them. Submodule entries name
// commits of other repositories and are not looked for.
const git_index_entry* FirstMissingObject(git_repository* repository, git_odb* odb, git_index* index,
                                          const std::string& prefix, const GitTrustedTrees& trusted) {
  const size_t count = git_index_entrycount(index);
  std::vector<const git_index_entry*> entries;
  std::vector<git_oid> ids;
  for (size_t i = 0; i < count; ++i) {
    if (!trusted.covered.empty() && trusted.covered[i]) continue;
    const git_index_entry* entry = git_index_get_byindex(index, i);
    if (!prefix.empty() && !PathBelow(entry->path, prefix)) continue;
    if (entry->mode == GIT_FILEMODE_COMMIT) continue;
    entries.push_back(entry);
    ids.push_back(entry->id);
  }
  const std::vector<bool> present = GitObjectsPresent(repository, odb, ids);
  const auto missing = std::find(present.begin(), present.end(), false);
  return missing == present.end() ? nullptr : entries[missing - present.begin()];
}

int CollectId(const git_oid* id, void* payload) {
  static_cast<std::vector<git_oid>*>(payload)->push_back(*id);
  return 0;
}

// The parents of a commit on HEAD: HEAD's commit and the heads of a merge in
// progress; none on an unborn branch. False when one cannot be read.
bool CommitParents(git_repository* repository, std::vector<GitPtr<git_commit>>& parents, size_t& mergeHeads) {
  git_oid head;
  const int resolved = git_reference_name_to_id(&head, repository, "HEAD");
  if (resolved == GIT_ENOTFOUND || resolved == GIT_EUNBORNBRANCH) return true;
  if (resolved < 0) return false;
  std::vector<git_oid> ids = {head};
  const int merging = git_repository_mergehead_foreach(repository, CollectId, &ids);
  if (merging < 0 && merging != GIT_ENOTFOUND) return false;
  mergeHeads = ids.size() - 1;
  for (const git_oid& id : ids) {
    git_commit* raw = nullptr;
    if (git_commit_lookup(&raw, repository, &id) < 0) return false;
    parents.emplace_back(raw);
  }
  return true;
}

// A committed merge is over: its heads must not become parents of the next
// commit as well.
void EndMerge(git_repository* repository) {
  const std::string folder = git_repository_path(repository);
  for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE"}) unlink((folder + name).c_str());
}

}  // namespace

int GitWriteTree(git_repository* repository, int argc, const char* const* argv) {
  bool missingOk = false;
  std::string prefix;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--missing-ok") == 0) {
      missingOk = true;
    } else if (const char* value = GitOptionValue("--prefix", argc, argv, &i)) {
      prefix = value;
    } else {
      GitPrintErr(stderr, "Unknown option \"%s\"\n", argv[i]);
      return 1;
    }
  }

  git_index* rawIndex = nullptr;
  git_odb* rawOdb = nullptr;
  if (git_repository_index(&rawIndex, repository) < 0) return GitLibraryFailure();
  const GitPtr<git_index> index(rawIndex);
  if (git_repository_odb(&rawOdb, repository) < 0) return GitLibraryFailure();
  const GitPtr<git_odb> odb(rawOdb);
  const GitTrustedTrees trusted = GitTrustCachedTrees(odb.get(), index.get());

  // As git, the console checks only that the objects exist, and not with
  // --missing-ok.
  if (!missingOk) {
    if (const git_index_entry* missing = FirstMissingObject(repository, odb.get(), index.get(), prefix, trusted)) {
      char id[GIT_OID_HEXSZ + 1];
      git_oid_tostr(id, sizeof id, &missing->id);
      const char* path = prefix.empty() ? missing->path : PathBelow(missing->path, prefix);
      GitPrintOut("error: invalid object %06o %s for '%s'\n", missing->mode, id, path);
      GitPrintOut("fatal: git-write-tree: error building trees\n");
      return 1;
    }
  }
  // "docs" is the folder "docs/".
  const std::string folder = prefix.empty() || prefix.back() == '/' ? prefix : prefix + '/';
  git_oid tree;
  if (GitWriteIndexFolder(&tree, repository, index.get(), folder, trusted) < 0) return GitLibraryFailure();
  char id[GIT_OID_HEXSZ + 1];
  GitPrintOut("%s\n", git_oid_tostr(id, sizeof id, &tree));
  return 0;
}

int GitCommit(git_repository* repository, int argc, const char* const* argv) {
  const char* message = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-m") == 0) {
      if (i + 1 >= argc) {
        GitPrintErr(stderr, "Option -m misses argument\n");
        return 1;
      }
      message = argv[++i];
    } else if (argv[i][0] == '-') {
      GitPrintErr(stderr, "Unknown option \"%s\"\n", argv[i]);
      return 1;
    }
  }
  if (!message) {
    GitPrintErr(stderr, "A commit message is required (-m option)!\n");
    return 1;
  }

  std::vector<GitPtr<git_commit>> parents;
  size_t mergeHeads = 0;
  if (!CommitParents(repository, parents, mergeHeads)) return GitLibraryFailure();
  git_signature* rawAuthor = nullptr;
  if (GitAuthorSignature(&rawAuthor, repository) < 0) return GitLibraryFailure();
  const GitPtr<git_signature> author(rawAuthor);
  git_signature* rawCommitter = nullptr;
  if (GitCommitterSignature(&rawCommitter, repository) < 0) return GitLibraryFailure();
  const GitPtr<git_signature> committer(rawCommitter);

  git_index* rawIndex = nullptr;
  if (git_repository_index(&rawIndex, repository) < 0) return GitLibraryFailure();
  const GitPtr<git_index> index(rawIndex);
  if (git_index_entrycount(index.get()) == 0) {
    GitPrintErr(stderr, "Nothing to commit!\n");
    return 1;
  }
  git_odb* rawOdb = nullptr;
  if (git_repository_odb(&rawOdb, repository) < 0) return GitLibraryFailure();
  const GitPtr<git_odb> odb(rawOdb);
  const GitTrustedTrees trusted = GitTrustCachedTrees(odb.get(), index.get());
  // A missing object is left to the library's strict checks, which refuse
  // it in the library's words.
  git_oid treeId;
  const int written = FirstMissingObject(repository, odb.get(), index.get(), "", trusted)
                          ? git_index_write_tree(&treeId, index.get())
                          : GitWriteIndexFolder(&treeId, repository, index.get(), "", trusted);
  git_tree* rawTree = nullptr;
  if (written < 0 || git_tree_lookup(&rawTree, repository, &treeId) < 0) return GitLibraryFailure();
  const GitPtr<git_tree> tree(rawTree);
  std::vector<const git_commit*> parentList;
  for (const GitPtr<git_commit>& parent : parents) parentList.push_back(parent.get());
  git_oid commit;
  if (git_commit_create(&commit, repository, "HEAD", author.get(), committer.get(), nullptr, message, tree.get(),
                        parentList.size(), parentList.data()) < 0) {
    return GitLibraryFailure();
  }
  if (mergeHeads > 0) EndMerge(repository);
  return 0;
}

}  // namespace GCore
