/*
 * Checks that the disc lookup lives in a module loaded at run time, so that its libraries are
 * mapped into the process when a lookup is started and not before. The first test starts the real
 * module with an answer already in its cache folder and waits for the names, which come through a
 * callback on another thread. The second gives StartDiscLookup modules that cannot serve and
 * checks the error text, with no lookup returned.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/musicbrainz/disc_lookup.h"
#include "tests/support/test_support.h"

namespace musicbrainz {
namespace {

using testing_support::LibraryMapped;

// The three-track disc of the recorded answers, and its ID.
const platform::DiscIdToc kDisc{1, 3, {27150, 150, 9150, 18150}};
// Names the cached file and is filled into the answer, while the lookup is given only kDisc. It
// therefore has to be the ID worked out from that table, or the kept answer is not found.
constexpr char kDiscId[] = "AVUA6Nl8zKm4v1xYvfAJX6z2dis-";

// The names a lookup hands back, on its own thread.
struct Found {
  std::mutex mutex;
  std::condition_variable came;
  // Stays empty until names arrive, which is what the wait below tests for. Read and written under
  // the mutex.
  std::string album;
};

// What is mapped belongs to the whole process, so the first checks hold only as long as no earlier
// test has loaded the module.
TEST(musicbrainzLookupModule, ItsLibrariesAreMappedOnlyOnceALookupIsMade) {
  // QCoreApplication keeps a reference to argc, so it has to be a variable that outlives app.
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  EXPECT_FALSE(LibraryMapped("musicbrainz.so"));
  EXPECT_FALSE(LibraryMapped("libQt6Network.so"));
  EXPECT_FALSE(LibraryMapped("libdiscid.so"));
  EXPECT_FALSE(LibraryMapped("libgssapi_krb5.so"));

  // A kept answer, so that the lookup asks no server.
  const testing_support::TempDir cache;
  std::string answer = testing_support::ReadFile(std::filesystem::path(TIVRAL_MUSICBRAINZ_ANSWERS) / "single.json");
  // The placeholder is 8 characters long. If the file did not contain it, find would give npos and
  // replace would throw.
  answer.replace(answer.find("@DISCID@"), 8, kDiscId);
  testing_support::WriteFile(cache.path() / (std::string(kDiscId) + ".json"), answer);
  LookupSettings settings;
  settings.server = "http://127.0.0.1:9";
  settings.cacheFolder = cache.path().string();

  // Declared before lookup, so it is destroyed after it: the callback holds a reference to it.
  Found found;
  std::string error;
  std::unique_ptr<DiscLookup> lookup = StartDiscLookup(
      TIVRAL_LOOKUP_MODULE, settings,
      [&found](int, const DiscNames& names) {
        const std::lock_guard lock(found.mutex);
        found.album = names.album;
        found.came.notify_all();
      },
      error);
  ASSERT_TRUE(lookup) << error;
  EXPECT_TRUE(LibraryMapped("musicbrainz.so"));
  EXPECT_TRUE(LibraryMapped("libQt6Network.so"));
  EXPECT_TRUE(LibraryMapped("libdiscid.so"));

  lookup->Look(1, kDisc);
  std::unique_lock lock(found.mutex);
  // The condition is tested before waiting, so names that came before this line are not missed. If
  // time runs out, the result is the condition's last value.
  EXPECT_TRUE(found.came.wait_for(lock, std::chrono::seconds(10), [&found] { return !found.album.empty(); }))
      << "no names came from the kept answer within 10 s";
  EXPECT_EQ(found.album, "Songs for a Quiet Drive");
}

TEST(musicbrainzLookupModule, AModuleThatCannotBeLoadedSaysWhichAndWhy) {
  struct Case {
    std::string module;
    std::string startOfError;
  };
  const testing_support::TempDir empty;
  const std::string absent = (empty.path() / "musicbrainz.so").string();
  // The absent path appears twice, once from StartDiscLookup and once at the head of the system
  // loader's own message.
  const Case cases[] = {
      {absent, "cannot load " + absent + " (" + absent + ": cannot open shared object file"},
      // A library, but not the module.
      {"libc.so.6", "cannot load libc.so.6: it has no tivral_start_disc_lookup"},
      {"", "cannot find the lookup's module"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(StartDiscLookup(
        c.module, {}, [](int, const DiscNames&) {}, error))
        << c.module;
    // Compares only the beginning, since the loader's wording after it may vary.
    EXPECT_EQ(error.substr(0, c.startOfError.size()), c.startOfError) << c.module;
  }
}

}  // namespace
}  // namespace musicbrainz
