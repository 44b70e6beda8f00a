// Trees from an index: cached trees where they can stand, the library's
// tree builder elsewhere (see GitIndexTreeWriter.h).
#include "net/GitIndexTreeWriter.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "base/PathBelow.h"
#include "net/GitConsole.h"

namespace GCore {

namespace {

// Larger index files are not read for their cached trees.
constexpr size_t kMaxIndexFileSize = size_t{1} << 30;

// Where the index file's entries end, if the file lays out the library's
// entries as git writes them; 0 for a version the reader does not know.
size_t EntriesEnd(git_index* index) {
  const unsigned version = git_index_version(index);
  if (version < 2 || version > 4) return 0;
  size_t end = kGitIndexHeaderSize;
  const char* previous = "";
  const size_t count = git_index_entrycount(index);
  for (size_t i = 0; i < count; ++i) {
    const git_index_entry* entry = git_index_get_byindex(index, i);
    const bool extended =
        (entry->flags & GIT_INDEX_ENTRY_EXTENDED) || (entry->flags_extended & GIT_INDEX_ENTRY_EXTENDED_FLAGS);
    end += GitIndexEntrySize(version, entry->path, extended, previous);
    previous = entry->path;
  }
  return end;
}

bool Below(const char* path, const std::string& folder) {
  return std::strncmp(path, folder.c_str(), folder.size()) == 0;
}

// A folder being built, with the path that leads to it.
struct OpenFolder {
  std::string path;  // ending in '/', "" for the root
  GitPtr<git_treebuilder> builder;
};

int OpenFolderAt(std::vector<OpenFolder>& open, git_repository* repository, std::string path) {
  git_treebuilder* raw = nullptr;
  const int made = git_treebuilder_new(&raw, repository, nullptr);
  if (made < 0) return made;
  open.push_back({std::move(path), GitPtr<git_treebuilder>(raw)});
  return 0;
}

// Writes the innermost open folder and enters it in the one holding it.
int CloseFolder(std::vector<OpenFolder>& open) {
  git_oid id;
  const int written = git_treebuilder_write(&id, open.back().builder.get());
  if (written < 0) return written;
  const std::string path = std::move(open.back().path);
  open.pop_back();
  const std::string name = path.substr(open.back().path.size(), path.size() - 1 - open.back().path.size());
  return git_treebuilder_insert(nullptr, open.back().builder.get(), name.c_str(), &id, GIT_FILEMODE_TREE);
}

// The entries below `folder` in the order of their paths' bytes, which keeps
// each folder's entries together; an index that ignores case sorts them
// otherwise, and the library sorts them so before it writes trees too.
std::vector<const git_index_entry*> EntriesBelow(git_index* index, const std::string& folder) {
  std::vector<const git_index_entry*> entries;
  const size_t count = git_index_entrycount(index);
  for (size_t i = 0; i < count; ++i) {
    const git_index_entry* entry = git_index_get_byindex(index, i);
    if (Below(entry->path, folder) && entry->path[folder.size()] != '\0') entries.push_back(entry);
  }
  if (git_index_caps(index) & GIT_INDEX_CAPABILITY_IGNORE_CASE) {
    std::sort(entries.begin(), entries.end(),
              [](const git_index_entry* a, const git_index_entry* b) { return std::strcmp(a->path, b->path) < 0; });
  }
  return entries;
}

// The walk of GitWriteIndexFolder, with the library's strict checks off.
// The folders open from `folder` down to the current entry's are a stack,
// not a recursion: an index path may hold more folders than a thread's stack
// could hold calls.
int WriteFolder(git_oid* tree, git_repository* repository, git_index* index, const std::string& folder,
                const GitTrustedTrees& trusted) {
  const std::vector<const git_index_entry*> entries = EntriesBelow(index, folder);
  // The library's refusal, in its words, whatever trees are cached.
  for (const git_index_entry* entry : entries) {
    if (GIT_INDEX_ENTRY_STAGE(entry) != 0) {
      git_error_set_str(GIT_ERROR_INDEX, "cannot create a tree from a not fully merged index.");
      return GIT_EUNMERGED;
    }
  }
  std::unordered_map<std::string_view, const GitIndexId*> cached;
  for (const GitCachedTree& cachedTree : trusted.trees) cached.emplace(cachedTree.path, &cachedTree.id);
  if (const auto found = cached.find(folder); found != cached.end()) return git_oid_fromraw(tree, found->second->data());

  std::vector<OpenFolder> open;
  if (const int made = OpenFolderAt(open, repository, folder); made < 0) return made;
  for (size_t i = 0; i < entries.size();) {
    const git_index_entry* entry = entries[i];
    while (!Below(entry->path, open.back().path)) {
      if (const int closed = CloseFolder(open); closed < 0) return closed;
    }
    const char* name = entry->path + open.back().path.size();
    bool standsIn = false;
    for (const char* slash; !standsIn && (slash = std::strchr(name, '/'));) {
      std::string path = open.back().path;
      path.append(name, slash + 1);
      if (const auto found = cached.find(path); found != cached.end()) {
        // The cached tree stands for every entry below its folder.
        const std::string folderName(name, slash);
        git_oid id;
        git_oid_fromraw(&id, found->second->data());
        const int inserted = git_treebuilder_insert(nullptr, open.back().builder.get(), folderName.c_str(), &id,
                                                    GIT_FILEMODE_TREE);
        if (inserted < 0) return inserted;
        while (i < entries.size() && Below(entries[i]->path, path)) ++i;
        standsIn = true;
      } else if (const int made = OpenFolderAt(open, repository, std::move(path)); made < 0) {
        return made;
      } else {
        name = slash + 1;
      }
    }
    if (standsIn) continue;
    const int inserted = git_treebuilder_insert(nullptr, open.back().builder.get(), name, &entry->id,
                                                static_cast<git_filemode_t>(entry->mode));
    if (inserted < 0) return inserted;
    ++i;
  }
  while (open.size() > 1) {
    if (const int closed = CloseFolder(open); closed < 0) return closed;
  }
  return git_treebuilder_write(tree, open.back().builder.get());
}

}  // namespace

// The folders whose cached trees stand for them (current and in the
// repository), and the entries below them, which need no look-up: git looks
// no further below such a folder when it writes trees (it reuses the tree),
// so an object missing below it is reported by neither git nor the console.
// libgit2 keeps the cache to itself, so it is read from the index file;
// nothing is covered (every entry is looked at) when the file cannot be read
// or is not the index libgit2 holds: its checksum differs (the file changed since; the
// console opens the repository, and with it the index, afresh for each
// command, and every command that changes the index writes it), or a
// folder's entry count disagrees. git_index_checksum is deprecated without a
// replacement; losing it would mean checking every entry again.
// Only the bytes after the entries are read, from where the library's
// entries say they end: the whole file (a megabyte for 10,000 entries), read
// into fresh memory for every command, cost a third as much as the look-ups
// of an index without cached trees. A file laid out otherwise has no
// extensions at that place, and covers nothing.
GitTrustedTrees GitTrustCachedTrees(git_odb* odb, git_index* index) {
  const char* path = git_index_path(index);
  const git_oid* checksum = git_index_checksum(index);
  // Paths sorted without regard to case do not keep a folder's entries together.
  if (!path || !checksum || (git_index_caps(index) & GIT_INDEX_CAPABILITY_IGNORE_CASE)) return {};
  const size_t count = git_index_entrycount(index);
  const size_t entriesEnd = EntriesEnd(index);
  if (entriesEnd == 0 || entriesEnd > kMaxIndexFileSize) return {};
  const FileDescriptor file = OpenRegularAt(AT_FDCWD, path, O_RDONLY);
  std::string tail;
  GitIndexTrees cache;
  if (!file.IsOpen() ||
      !ReadDescriptorFrom(file.Get(), static_cast<off_t>(entriesEnd), tail, kMaxIndexFileSize - entriesEnd) ||
      !ReadGitIndexTreesAfterEntries(tail, static_cast<uint32_t>(count), cache) ||
      std::memcmp(cache.checksum.data(), checksum->id, kGitIndexIdSize) != 0) {
    return {};
  }
  const auto exists = [odb](const GitIndexId& id) {
    git_oid tree;
    return git_oid_fromraw(&tree, id.data()) == 0 && git_odb_exists(odb, &tree);
  };
  GitTrustedTrees out;
  out.covered.resize(count);
  for (const size_t trusted : TrustedGitTrees(cache.trees, exists)) {
    const GitCachedTree& tree = cache.trees[trusted];
    size_t at = 0;
    if (!tree.path.empty() && git_index_find_prefix(&at, index, tree.path.c_str()) < 0) at = count;
    int64_t entries = 0;
    for (; at < count && std::strncmp(git_index_get_byindex(index, at)->path, tree.path.c_str(), tree.path.size()) == 0;
         ++at, ++entries) {
      if (out.covered[at]) return {};  // two cached folders of one path
      out.covered[at] = true;
    }
    if (entries != tree.entries) return {};
    out.trees.push_back(tree);
  }
  return out;
}

int GitWriteIndexFolder(git_oid* tree, git_repository* repository, git_index* index, const std::string& folder,
                        const GitTrustedTrees& trusted) {
  git_libgit2_opts(GIT_OPT_ENABLE_STRICT_OBJECT_CREATION, 0);
  const int written = WriteFolder(tree, repository, index, folder, trusted);
  git_libgit2_opts(GIT_OPT_ENABLE_STRICT_OBJECT_CREATION, 1);
  return written;
}

}  // namespace GCore
