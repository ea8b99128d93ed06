#pragma once
// The profile store: integer settings kept in an INI file, read one key at a time and
// written one key or one burst at a time. The application framework's profile calls sit on
// it.
//
// Section and key names match case-insensitively (ASCII); blanks around names, '=' and
// values are ignored; lines starting with ';' or '#' are comments; the first matching
// section, and within it the first matching key, wins. A write leaves every other byte of
// the file as it was and replaces the file atomically under a lock, so readers never see a
// torn file and concurrent writers never lose each other's keys. A write that cannot be
// saved (a read-only file, folder or mount, a full disk) says so in one line on standard
// error, and the file keeps what it held.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Where the settings file `name` lives. A bare name (no '/') goes to $XDG_CONFIG_HOME, or to
// $HOME/.config when that is unset, empty or not absolute; without HOME the account's home
// directory from the password database is used. A name containing '/' is used as given.
// An empty name, or no home directory at all, gives an empty path: reads then give the
// default and writes fail.
std::filesystem::path ResolveProfilePath(std::string_view name);

// The integer stored under `key` in `section` of `file`, or `def` when the file, section or
// key is missing, or for a name that could not be stored (see WriteProfileInt). The value is read by its optional sign
// and leading decimal digits ("42abc" is 42, "abc" and an empty value are 0), clamped to the int range.
int GetProfileInt(const std::filesystem::path& file, std::string_view section, std::string_view key, int def);

// The text stored under `key` in `section` of `file`, blanks around it excluded, or `def`
// as GetProfileInt gives its default. Held integer writes of a burst are not seen.
std::string GetProfileString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                             std::string_view def);

// Stores `value` in decimal under `key` in `section` of `file`, creating the file and any
// missing directories (mode 0700). A symbolic link is followed: the file it names is
// replaced and the link kept. Returns false, leaving the old file as it was, when the
// file cannot be written or a name could not be stored faithfully (empty, blanks at either
// end, a line break or NUL, '=' or a leading '[', ';' or '#' in a key, ']' in a section).
// Within a burst the value is held for the burst's commit, and true means only that the
// names can be stored.
bool WriteProfileInt(const std::filesystem::path& file, std::string_view section, std::string_view key, int value);

// A burst of writes on this thread, such as those made while one message is handled: until
// the outermost open burst closes, writes are held in memory (GetProfileInt of the same path
// reads them back at once), and then each file's writes are committed together in one
// locked read-modify-rename, so that a file never holds half of a burst. Whatever is still
// held when the thread ends (the main thread's at exit) is committed then.
class ProfileBurst {
 public:
  ProfileBurst();
  ~ProfileBurst();
  ProfileBurst(const ProfileBurst&) = delete;
  ProfileBurst& operator=(const ProfileBurst&) = delete;
};

}  // namespace platform
