// Checks every IA-32 image the EFI flavours built: the firmware loads only
// PE32 images for the 386, with the subsystem the image is meant to run as;
// the host environment and the packer rely on file offsets equal to RVAs, on
// no uninitialised-data sections, on a relocation directory, and on a last
// section that can be grown in place. The engine images also keep the
// settle wait after every SMI, which the host build models instead.
#include "tools/pe/PeFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/images/SettleLoopScan.h"

namespace {

namespace fs = std::filesystem;

// Every image must be declared here with the subsystem it is built for, so
// that a new image cannot slip in unchecked.
const std::map<std::string, uint16_t> kExpectedSubsystem = {
    {"smoke.efi", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION},
    {"updlaunch.efi", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION},
    {"simctl.efi", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION},
    {"simbios.efi", EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER},
    {"updshell.efi", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION},
    {"fwupdlcl-standin.efi", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION},
    {"updengine.efi", EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER},
};

struct Flavour {
  const char* Name;
  const char* Directory;  // empty when the host build was configured without it
};

const Flavour kFlavours[] = {
    {"efi_ia32", UPD_EFI_IMAGE_DIR},
    {"efi_ia32_sim", UPD_EFI_SIM_IMAGE_DIR},
};

std::vector<fs::path> ImagesIn(const std::string& Directory) {
  std::vector<fs::path> Images;
  std::error_code Error;
  if (Directory.empty() || !fs::is_directory(Directory, Error)) {
    return Images;
  }
  for (const fs::directory_entry& Entry : fs::directory_iterator(Directory, Error)) {
    if (Entry.is_regular_file() && Entry.path().extension() == ".efi") {
      Images.push_back(Entry.path());
    }
  }
  std::sort(Images.begin(), Images.end());
  return Images;
}

class ImageDirectory : public testing::TestWithParam<Flavour> {};

TEST_P(ImageDirectory, HoldsBuiltImages) {
  const std::string Directory = GetParam().Directory;
  ASSERT_FALSE(Directory.empty()) << "the host build was configured without the image directory of "
                                  << GetParam().Name << "; configure it through `make build`";
  EXPECT_FALSE(ImagesIn(Directory).empty()) << Directory << " holds no .efi image: build the EFI flavours first";
}

INSTANTIATE_TEST_SUITE_P(Flavours, ImageDirectory, testing::ValuesIn(kFlavours),
                         [](const testing::TestParamInfo<Flavour>& Info) { return Info.param.Name; });

struct BuiltImage {
  std::string Flavour;
  fs::path Path;
};

void PrintTo(const BuiltImage& Image, std::ostream* Out) { *Out << Image.Path.string(); }

std::vector<BuiltImage> AllImages() {
  std::vector<BuiltImage> All;
  for (const Flavour& F : kFlavours) {
    for (const fs::path& Path : ImagesIn(F.Directory)) {
      All.push_back({F.Name, Path});
    }
  }
  return All;
}

std::string TestName(const testing::TestParamInfo<BuiltImage>& Info) {
  std::string Name = Info.param.Flavour + "_" + Info.param.Path.filename().string();
  std::replace_if(Name.begin(), Name.end(), [](char C) { return !isalnum(static_cast<unsigned char>(C)); }, '_');
  return Name;
}

class ImageLayout : public testing::TestWithParam<BuiltImage> {
 protected:
  void SetUp() override {
    std::string Error;
    ASSERT_TRUE(pe::ReadImageFile(GetParam().Path.string(), &Bytes_, &Image_, &Error)) << Error;
  }
  std::vector<uint8_t> Bytes_;
  pe::Image Image_;
};

TEST_P(ImageLayout, IsPe32ForIntel386) {
  EXPECT_EQ(Image_.Magic, EFI_IMAGE_NT_OPTIONAL_HDR32_MAGIC);
  EXPECT_EQ(Image_.Machine, EFI_IMAGE_MACHINE_IA32);
}

TEST_P(ImageLayout, HasTheDeclaredSubsystem) {
  const std::string Name = GetParam().Path.filename().string();
  const auto Expected = kExpectedSubsystem.find(Name);
  ASSERT_NE(Expected, kExpectedSubsystem.end())
      << Name << " is not declared in kExpectedSubsystem of " << __FILE__;
  EXPECT_EQ(Image_.Subsystem, Expected->second);
}

TEST_P(ImageLayout, MapsEverySectionAtItsFileOffset) {
  for (const pe::Section& S : Image_.Sections) {
    SCOPED_TRACE(S.Name);
    EXPECT_EQ(S.PointerToRawData, S.VirtualAddress);
    EXPECT_GE(S.SizeOfRawData, S.VirtualSize);
    EXPECT_EQ(S.Characteristics & EFI_IMAGE_SCN_CNT_UNINITIALIZED_DATA, 0u);
  }
}

TEST_P(ImageLayout, CarriesBaseRelocations) {
  const pe::DataDirectory Relocations = Image_.Directory(EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC);
  EXPECT_NE(Relocations.VirtualAddress, 0u);
  EXPECT_NE(Relocations.Size, 0u);
}

TEST_P(ImageLayout, EndsWithAGrowableSection) {
  size_t Index = 0;
  std::string Error;
  EXPECT_TRUE(pe::FindGrowableLastSection(Image_, Bytes_.size(), &Index, &Error)) << Error;
}

INSTANTIATE_TEST_SUITE_P(Built, ImageLayout, testing::ValuesIn(AllImages()), TestName);
// With no image built, ImageDirectory.HoldsBuiltImages is the failure to report.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ImageLayout);

// The transport's wait after every SMI on real hardware: 0x100000 steps
// counted down in memory.
constexpr uint32_t kSettleSteps = 0x00100000;

class EngineImage : public testing::TestWithParam<Flavour> {};

TEST_P(EngineImage, KeepsTheSettleLoopAfterEverySmi) {
  const std::string Directory = GetParam().Directory;
  ASSERT_FALSE(Directory.empty()) << "no image directory for " << GetParam().Name;
  const fs::path Path = fs::path(Directory) / "updengine.efi";
  std::vector<uint8_t> Bytes;
  pe::Image Image;
  std::string Error;
  ASSERT_TRUE(pe::ReadImageFile(Path.string(), &Bytes, &Image, &Error)) << Path << ": " << Error;
  const auto Text = std::find_if(Image.Sections.begin(), Image.Sections.end(),
                                 [](const pe::Section& S) { return S.Name == ".text"; });
  ASSERT_NE(Text, Image.Sections.end()) << Path << " has no .text section";
  ASSERT_LE(uint64_t(Text->PointerToRawData) + Text->SizeOfRawData, Bytes.size());
  const std::vector<uint8_t> Code(Bytes.begin() + Text->PointerToRawData,
                                  Bytes.begin() + Text->PointerToRawData + Text->SizeOfRawData);
  EXPECT_TRUE(imagecheck::HasMemoryCountDown(Code, kSettleSteps))
      << Path << " lost the count-down of 0x100000 steps in memory after each SMI";
}

INSTANTIATE_TEST_SUITE_P(Flavours, EngineImage, testing::ValuesIn(kFlavours),
                         [](const testing::TestParamInfo<Flavour>& Info) { return Info.param.Name; });

}  // namespace
