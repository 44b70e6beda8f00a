#pragma once
// Whether many objects are in a repository, asked at once. The library's
// loose-object store answers each id with a path walk of its own (an
// access() of ".git/objects/ab/cdef..."); for the 10,000 entries of an index
// those walks cost more than writing the trees. Here each fan-out folder that
// an id needs is listed once instead, and an id whose file the listing shows
// is present. The listing only ever says yes: an id it does not show (packed,
// in an alternate store, a link, in a folder not listed or listed only in
// part) is asked of the library's object database, so every answer is one
// the library would give.
//
// The repository's folder is distrusted below its objects folder: a fan-out
// folder is opened without following a link and only when it is a folder (a
// FIFO is not opened), and is read for a number of names bounded by the ids
// it must show; a linked or longer folder is left to the library.
//
// Threads: the caller's, which holds the repository.
#include <git2.h>

#include <vector>

namespace GCore {

// present[i] tells whether `ids[i]` is in the repository whose object
// database is `odb`.
std::vector<bool> GitObjectsPresent(git_repository* repository, git_odb* odb, const std::vector<git_oid>& ids);

}  // namespace GCore
