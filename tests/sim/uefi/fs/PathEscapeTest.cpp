// Nothing outside the volume's directory can be reached: not by "..", not
// through a link.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/sim/uefi/fs/VolumeFixture.h"

namespace {

// One escape attempt: the UCS-2 path handed to Open and the open mode it is tried with.
struct Escape {
  const char16_t* Path;
  UINT64 Mode;
};

// gtest calls this to name a parameter in its output, so a failure shows the narrowed path and the
// mode in hex rather than raw struct bytes.
void PrintTo(const Escape& Case, std::ostream* Out) {
  *Out << Narrow(Case.Path) << " mode 0x" << std::hex << Case.Mode;
}

class PathEscape : public VolumeTest, public ::testing::WithParamInterface<Escape> {
 protected:
  void SetUp() override {
    VolumeTest::SetUp();
    // outside.txt sits in Scratch, beside the root Scratch/volume, so reaching it means a path
    // left the volume. Sub/inner.txt gives a directory one level down to start from.
    std::ofstream(Scratch / "outside.txt") << "secret";
    PutHostFile("Sub/inner.txt", "inner");
  }
};

TEST_P(PathEscape, DotDotAboveTheRootIsNotFound) {
  // Each path is tried from the root and from Sub. From Sub, "..\..\outside.txt" still stops at
  // the root, so both starts must give EFI_NOT_FOUND.
  for (const char16_t* Start : {u"", u"Sub"}) {
    EFI_FILE_PROTOCOL* From = MustOpen(Start, kRead);
    EFI_FILE_PROTOCOL* File = nullptr;
    EXPECT_EQ(Open(From, GetParam().Path, GetParam().Mode, &File), EFI_NOT_FOUND);
    Close(From);
  }
  // The kCreate cases must neither overwrite outside.txt nor create anything beside it, so Scratch
  // still holds exactly outside.txt and volume.
  EXPECT_EQ(HostFile("../outside.txt"), "secret");
  std::vector<std::string> Names;
  for (const auto& Item : std::filesystem::directory_iterator(Scratch)) Names.push_back(Item.path().filename());
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"outside.txt", "volume"}));
  EXPECT_EQ(HostNames(""), std::vector<std::string>{"Sub"});
}

INSTANTIATE_TEST_SUITE_P(Paths, PathEscape,
                         ::testing::Values(Escape{u"..\\..\\outside.txt", kRead},
                                           Escape{u"..\\..\\..\\etc\\passwd", kRead},
                                           Escape{u"\\..\\outside.txt", kRead},
                                           Escape{u"\\Sub\\..\\..\\outside.txt", kRead},
                                           Escape{u"\\..\\outside.txt", kCreate}, Escape{u"\\..\\new.txt", kCreate},
                                           Escape{u"\\..\\newdir\\x.txt", kCreate}, Escape{u"\\..", kRead}));

class LinkOut : public PathEscape {};

TEST_F(LinkOut, LinksLeadingOutAreRefusedAndHidden) {
  // Four links: one to a file outside, one to the scratch directory, one to /etc, and one dangling
  // link whose target would lie inside the root.
  std::filesystem::create_symlink(Scratch / "outside.txt", Root / "out.txt");
  std::filesystem::create_directory_symlink(Scratch, Root / "outdir");
  std::filesystem::create_directory_symlink("/etc", Root / "etc");
  std::filesystem::create_symlink(Root / "missing", Root / "dangling.txt");
  for (const char16_t* Path : {u"out.txt", u"outdir\\outside.txt", u"outdir", u"etc\\passwd", u"dangling.txt"}) {
    for (const UINT64 Mode : {kRead, kCreate}) {
      EFI_FILE_PROTOCOL* File = nullptr;
      EXPECT_EQ(Open(RootDir, Path, Mode, &File), EFI_ACCESS_DENIED) << Narrow(Path);
    }
  }
  EXPECT_EQ(HostFile("../outside.txt"), "secret");
  // Opening dangling.txt with kCreate must not create the link's missing target.
  EXPECT_FALSE(std::filesystem::exists(Root / "missing"));

  // None of the four links may show up in the root's listing, so Sub is the only entry.
  EXPECT_EQ(EntryNames(RootDir), std::vector<std::u16string>{u"Sub"});
}

TEST_F(LinkOut, LinksInsideTheVolumeAreFollowed) {
  std::filesystem::create_symlink(Root / "Sub" / "inner.txt", Root / "alias.txt");
  // The link is named alias.txt but opened as ALIAS.TXT, so the test also relies on name lookup
  // ignoring case.
  EFI_FILE_PROTOCOL* File = MustOpen(u"ALIAS.TXT", kRead);
  EXPECT_EQ(ReadRest(File), "inner");
  Close(File);
}

}  // namespace
