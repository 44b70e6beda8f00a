#pragma once
// The trees of an index, for write-tree and commit: the cached trees of the
// index file that can stand for their folders, as git lets them, and the
// other folders' trees built from the entries with the library's tree
// builder. git_index_write_tree would build the same trees, but then reads
// every one back from the repository to fill a cache the console never
// keeps (a third of its time over 10,000 files), and it takes the file's
// cached trees without asking whether the repository holds them.
//
// The caller has looked for the objects the entries name (or was told not
// to): the trees are written without the library's strict checks, which
// open every object to learn its type. The library's option is global; only
// the console writes trees, one command at a time, on the git worker.
#include <git2.h>

#include <string>
#include <vector>

#include "net/GitIndexTrees.h"

namespace GCore {

// The cached trees of the index file that stand for their folders: current,
// in the repository, and read from the file the library read the index
// from. Each lies outside the ones before it.
struct GitTrustedTrees {
  std::vector<GitCachedTree> trees;
  // Per index entry, whether it is below one of `trees`; empty when none is.
  std::vector<bool> covered;
};
GitTrustedTrees GitTrustCachedTrees(git_odb* odb, git_index* index);

// Writes the tree of the entries below `folder` ("" for the whole index, else
// a folder path ending in '/'; the empty tree when none is below it) and
// stores its id. A negative library code, with the library's error set, when
// an entry is not merged or a name cannot stand in a tree.
int GitWriteIndexFolder(git_oid* tree, git_repository* repository, git_index* index, const std::string& folder,
                        const GitTrustedTrees& trusted);

}  // namespace GCore
