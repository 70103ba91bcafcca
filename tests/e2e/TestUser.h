// The unprivileged user that end-to-end tests run programs as where the
// programs refuse root (sway) or a locker must run as an ordinary user
// (xsecurelock). Run as root (CI is), the tests make the system user
// "kestrino-e2e" once; run as anyone else, they use that user themselves.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace Kestrino {

struct TTestUser {
  uid_t Uid = 0;
  gid_t Gid = 0;
  std::string Name;
  std::filesystem::path Home;
};

inline constexpr const char* TestUserName = "kestrino-e2e";

// The user, made when missing; nothing when it can be neither found nor
// made. Tests that run in parallel make it once: the making is done under
// a lock, and whoever comes second finds it made.
inline std::optional<TTestUser> TestUser() {
  auto Found = [](const passwd* P) -> std::optional<TTestUser> {
    if (P == nullptr) return std::nullopt;
    return TTestUser{P->pw_uid, P->pw_gid, P->pw_name, P->pw_dir};
  };
  if (geteuid() != 0) return Found(getpwuid(geteuid()));
  if (const passwd* P = getpwnam(TestUserName)) return Found(P);
  const int Lock = open("/tmp/kestrino-e2e-user.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (Lock < 0) return std::nullopt;
  flock(Lock, LOCK_EX);
  if (getpwnam(TestUserName) == nullptr) {
    const pid_t Child = fork();
    if (Child == 0) {
      const int Null = open("/dev/null", O_WRONLY);
      dup2(Null, 1);
      execlp("useradd", "useradd", "--system", "--create-home", "--shell", "/bin/sh", TestUserName,
             static_cast<char*>(nullptr));
      _exit(127);
    }
    int Ended = 0;
    if (Child > 0) waitpid(Child, &Ended, 0);
  }
  std::optional<TTestUser> User = Found(getpwnam(TestUserName));
  close(Lock);
  return User;
}

// Makes Dir (and its parents) owned by User with only the owner's rights,
// as a runtime directory must be (XDG_RUNTIME_DIR: mode 700).
inline void MakeUserDirectory(const std::filesystem::path& Dir, const TTestUser& User) {
  std::filesystem::create_directories(Dir);
  std::filesystem::permissions(Dir, std::filesystem::perms::owner_all);
  if (geteuid() == 0 && chown(Dir.c_str(), User.Uid, User.Gid) != 0) {
    throw std::system_error(errno, std::generic_category(), "chown " + Dir.string());
  }
}

// Makes User own the file Path, as it would own a file it wrote.
inline void GiveTo(const std::filesystem::path& Path, const TTestUser& User) {
  if (geteuid() == 0 && lchown(Path.c_str(), User.Uid, User.Gid) != 0) {
    throw std::system_error(errno, std::generic_category(), "chown " + Path.string());
  }
}

// A copy of the executable Program in Folder (made when missing), that any
// user may read and run: a build tree may lie where the test user cannot
// reach (root's home is closed to others), and the programs the user runs
// must not depend on where that is. The copy's path.
inline std::filesystem::path CopyForUser(const std::filesystem::path& Program,
                                         const std::filesystem::path& Folder) {
  namespace fs = std::filesystem;
  const fs::path Copy = Folder / Program.filename();
  fs::create_directories(Folder);
  fs::copy_file(Program, Copy, fs::copy_options::overwrite_existing);
  const auto ReadAndRun = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
  for (const fs::path& P : {Folder, Copy}) fs::permissions(P, ReadAndRun);
  return Copy;
}

// In a child after fork, before exec: becomes User (groups, group, user;
// in that order, since each step gives up the right to the next). Ends the
// child when it cannot, rather than run the program as root.
inline void BecomeUser(const TTestUser& User) {
  if (geteuid() != 0) return;
  if (setgroups(0, nullptr) != 0 || setgid(User.Gid) != 0 || setuid(User.Uid) != 0) _exit(126);
}

}  // namespace Kestrino
