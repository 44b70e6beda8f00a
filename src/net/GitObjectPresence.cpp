// Loose objects found by listing their fan-out folders, the rest asked of the
// library (see GitObjectPresence.h).
#include "net/GitObjectPresence.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/PathBelow.h"
#include "net/GitConsole.h"

namespace GCore {

namespace {

// A fan-out folder is read for at most this many names, and this many more
// for each id it must show; past that, its ids are left to the library. A
// name read costs a small part of a path walk, so a folder holding far more
// objects than the index names is cheaper to ask about id by id.
constexpr size_t kNamesPerFolder = 1024;
constexpr size_t kNamesPerId = 64;

// The hex digits of an id after the two that name its fan-out folder.
constexpr size_t kLooseNameSize = 2 * GIT_OID_RAWSZ - 2;

struct CloseListing {
  void operator()(DIR* listing) const { closedir(listing); }
};

// Each byte's value as a lower-case hex digit, -1 for any other byte: a
// look-up per character, where tests and branches took as long as reading
// the folders.
constexpr std::array<int8_t, 256> kHexDigits = [] {
  std::array<int8_t, 256> digits;
  digits.fill(-1);
  for (int i = 0; i < 10; ++i) digits['0' + i] = static_cast<int8_t>(i);
  for (int i = 0; i < 6; ++i) digits['a' + i] = static_cast<int8_t>(10 + i);
  return digits;
}();

// The id a loose object's file name in folder `first` stands for. Only the
// lower-case digits the library writes: on a case-sensitive file system it
// would not find "AB..." when it looks for "ab...".
bool LooseObjectId(uint8_t first, const char* name, git_oid& id) {
  if (std::strlen(name) != kLooseNameSize) return false;
  id.id[0] = first;
  for (size_t i = 0; i < kLooseNameSize; i += 2) {
    const int high = kHexDigits[static_cast<unsigned char>(name[i])];
    const int low = kHexDigits[static_cast<unsigned char>(name[i + 1])];
    if ((high | low) < 0) return false;
    id.id[1 + i / 2] = static_cast<unsigned char>(high << 4 | low);
  }
  return true;
}

// Marks the ids at `wanted` (positions in `ids`, all in one fan-out folder)
// whose files the folder lists as regular files. They are sorted only once
// the folder opens: a packed repository has few folders to open.
void ListFanOutFolder(int objects, const std::vector<git_oid>& ids, std::vector<size_t>& wanted,
                      std::vector<bool>& present) {
  const uint8_t first = ids[wanted.front()].id[0];
  char name[3];
  std::snprintf(name, sizeof name, "%02x", first);
  const int fd = openat(objects, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  const std::unique_ptr<DIR, CloseListing> listing(fdopendir(fd));
  if (!listing) {
    close(fd);
    return;
  }
  std::sort(wanted.begin(), wanted.end(), [&ids](size_t a, size_t b) { return git_oid_cmp(&ids[a], &ids[b]) < 0; });
  const auto before = [&ids](size_t position, const git_oid& id) { return git_oid_cmp(&ids[position], &id) < 0; };
  size_t unseen = wanted.size();
  for (size_t budget = kNamesPerFolder + kNamesPerId * wanted.size(); unseen > 0 && budget > 0; --budget) {
    const dirent* entry = readdir(listing.get());
    if (!entry) break;
    git_oid id;
    // A link or a name of unknown type is left to the library, which
    // follows links.
    if (entry->d_type != DT_REG || !LooseObjectId(first, entry->d_name, id)) continue;
    // An index may name one object many times (files of equal content).
    for (auto at = std::lower_bound(wanted.begin(), wanted.end(), id, before);
         at != wanted.end() && git_oid_equal(&ids[*at], &id) && !present[*at]; ++at) {
      present[*at] = true;
      --unseen;
    }
  }
}

// Marks the ids whose loose files the repository's objects folder lists.
void ListLooseObjects(git_repository* repository, const std::vector<git_oid>& ids, std::vector<bool>& present) {
  GitBuffer path;
  if (git_repository_item_path(&path.buffer, repository, GIT_REPOSITORY_ITEM_OBJECTS) < 0) return;
  std::string folder(path.buffer.ptr, path.buffer.size);
  // The library works on the resolved absolute path; a relative one would be
  // opened here from another folder than the library's (see GitPathHook.h).
  if (folder.empty() || folder[0] != '/') return;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const FileDescriptor objects(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!objects.IsOpen()) return;

  // Positions by fan-out folder. The library finds no object of the zero
  // id, whatever the folder holds.
  std::array<std::vector<size_t>, 256> folders;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (!git_oid_is_zero(&ids[i])) folders[ids[i].id[0]].push_back(i);
  }
  for (std::vector<size_t>& wanted : folders) {
    if (!wanted.empty()) ListFanOutFolder(objects.Get(), ids, wanted, present);
  }
}

}  // namespace

std::vector<bool> GitObjectsPresent(git_repository* repository, git_odb* odb, const std::vector<git_oid>& ids) {
  std::vector<bool> present(ids.size());
  ListLooseObjects(repository, ids, present);
  for (size_t i = 0; i < ids.size(); ++i) {
    if (!present[i]) present[i] = git_odb_exists(odb, &ids[i]);
  }
  return present;
}

}  // namespace GCore
