#include "platform/cdaudio/contract/loaded_library.h"

#include <gtest/gtest.h>
#include <link.h>

#include <string>

#include "platform/cdaudio/virtual/virtual_drive.h"

namespace cdaudio {
namespace {

// Whether a library whose file name starts with `stem` is mapped into this process.
bool Mapped(const std::string& stem) {
  struct Search {
    std::string stem;
    bool found = false;
  } search{"/" + stem};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name && std::string(info->dlpi_name).find(s->stem) != std::string::npos) s->found = true;
        return 0;
      },
      &search);
  return search.found;
}

TEST(cdaudioLoadedLibrary, EachLibraryIsMappedOnlyOnceWhatNeedsItIsOpened) {
  // A drive of our own needs none of them.
  VirtualDrive drive;
  EXPECT_EQ(drive.Open(), Result::Ok);
  EXPECT_FALSE(Mapped("libcdio.so"));
  EXPECT_FALSE(Mapped("libcue.so"));
  EXPECT_FALSE(Mapped("libsndfile.so"));
  EXPECT_FALSE(Mapped("libasound.so"));

  std::string error;
  ASSERT_TRUE(LoadLibcdio(error)) << error;
  EXPECT_TRUE(Mapped("libcdio.so"));
  EXPECT_FALSE(Mapped("libcue.so"));

  ASSERT_TRUE(LoadCueLibraries(error)) << error;
  EXPECT_TRUE(Mapped("libcue.so"));
  EXPECT_TRUE(Mapped("libsndfile.so"));
  EXPECT_FALSE(Mapped("libasound.so"));

  // An ALSA output, the first time one is opened.
  ASSERT_TRUE(LoadAlsa(error)) << error;
  EXPECT_TRUE(Mapped("libasound.so"));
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
