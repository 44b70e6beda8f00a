#pragma once
// Credentials of the git console's network commands, from the environment or
// a file, never from a console: QUARVELIN_GIT_USERNAME and
// QUARVELIN_GIT_PASSWORD, or the file named by QUARVELIN_GIT_CREDENTIALS in
// the layout of git's credential store, one URL a line:
//   https://user:password@host[:port][/path]
// with user and password percent-encoded. A line serves a URL of the same
// scheme, host and port (the path is not compared), and, when the URL names
// a user, that user. Pure functions over text, any thread.
#include <optional>
#include <string>
#include <string_view>

namespace GCore {

struct GitCredential {
  std::string user;
  std::string password;
};

// The first line of `store` that serves `url`.
std::optional<GitCredential> FindStoredCredential(std::string_view store, std::string_view url);

// From the environment, else from the configured file; none when neither
// holds one for the URL.
std::optional<GitCredential> FindGitCredential(std::string_view url);

}  // namespace GCore
