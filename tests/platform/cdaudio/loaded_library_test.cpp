#include "platform/cdaudio/contract/loaded_library.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cdaudio/virtual/virtual_drive.h"
#include "tests/support/test_support.h"

namespace cdaudio {
namespace {

using testing_support::LibraryMapped;

TEST(cdaudioLoadedLibrary, EachLibraryIsMappedOnlyOnceWhatNeedsItIsOpened) {
  // A drive of our own needs none of them.
  VirtualDrive drive;
  EXPECT_EQ(drive.Open(), Result::Ok);
  EXPECT_FALSE(LibraryMapped("libcdio.so"));
  EXPECT_FALSE(LibraryMapped("libcue.so"));
  EXPECT_FALSE(LibraryMapped("libsndfile.so"));
  EXPECT_FALSE(LibraryMapped("libasound.so"));

  const platform::Expected<void> cdio = LoadLibcdio();
  ASSERT_TRUE(cdio) << cdio.Error().detail;
  EXPECT_TRUE(LibraryMapped("libcdio.so"));
  EXPECT_FALSE(LibraryMapped("libcue.so"));

  const platform::Expected<void> cue = LoadCueLibraries();
  ASSERT_TRUE(cue) << cue.Error().detail;
  EXPECT_TRUE(LibraryMapped("libcue.so"));
  EXPECT_TRUE(LibraryMapped("libsndfile.so"));
  EXPECT_FALSE(LibraryMapped("libasound.so"));

  // An ALSA output, the first time one is opened.
  const platform::Expected<void> alsa = LoadAlsa();
  ASSERT_TRUE(alsa) << alsa.Error().detail;
  EXPECT_TRUE(LibraryMapped("libasound.so"));
}

TEST(cdaudioLoadedLibrary, ALibraryThatCannotBeLoadedSaysWhichAndWhy) {
  struct Case {
    const char* soname;
    const char* name;
    std::string startOfError;
  };
  const Case cases[] = {
      {"libc.so.6", "malloc", ""},
      {"libtivral-absent.so.0", "malloc", "cannot load libtivral-absent.so.0 (libtivral-absent.so.0: cannot open"},
      {"libc.so.6", "tivral_absent_function", "cannot load libc.so.6: it has no tivral_absent_function"},
  };
  for (const Case& c : cases) {
    void* address = nullptr;
    const detail::LoadedLibrary loaded = detail::OpenLibrary(c.soname, &c.name, &address, 1);
    EXPECT_EQ(loaded.error.substr(0, c.startOfError.size()), c.startOfError) << c.soname << " " << c.name;
    EXPECT_EQ(loaded.error.empty(), address != nullptr && loaded.handle != nullptr) << loaded.error;
  }
}

}  // namespace
}  // namespace cdaudio
