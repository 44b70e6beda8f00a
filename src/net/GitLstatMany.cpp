// The stat calls of many paths spread over threads (see GitWorkFolder.h).
#include <algorithm>
#include <cerrno>
#include <thread>

#include "net/GitWorkFolder.h"

namespace GCore {

namespace {

// Fewer paths than this each are not worth a thread's start (a few dozen
// microseconds against about one for each stat), and more threads than
// kMaxThreads only queue in the file system: git's figures, near enough.
constexpr size_t kPathsPerThread = 500;
constexpr size_t kMaxThreads = 8;

void LstatRun(const std::string& workdir, const std::vector<const char*>& paths, size_t begin, size_t end,
              std::vector<GitLstatResult>& results) {
  GitLstatCursor cursor(workdir);
  for (size_t i = begin; i < end; ++i) {
    if (cursor.Lstat(paths[i], results[i].status) != 0) results[i].error = errno;
  }
}

}  // namespace

std::vector<GitLstatResult> GitLstatMany(const std::string& workdir, const std::vector<const char*>& paths) {
  std::vector<GitLstatResult> results(paths.size());
  const size_t threads = std::clamp<size_t>(
      std::min<size_t>(paths.size() / kPathsPerThread, std::thread::hardware_concurrency()), 1, kMaxThreads);
  const size_t run = (paths.size() + threads - 1) / threads;
  std::vector<std::thread> helpers;
  for (size_t begin = run; begin < paths.size(); begin += run) {
    helpers.emplace_back(LstatRun, std::cref(workdir), std::cref(paths), begin, std::min(begin + run, paths.size()),
                         std::ref(results));
  }
  LstatRun(workdir, paths, 0, std::min(run, paths.size()), results);
  for (std::thread& helper : helpers) helper.join();
  return results;
}

}  // namespace GCore
