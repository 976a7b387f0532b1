// The tag texts may occur in a delivered file only as container headers:
// nowhere in the images' code or data, and in a package only where a
// container starts (inside the launcher's driver container, where the
// driver's own containers start).
#include <gtest/gtest.h>

#include <set>

#include "tests/support/ProductImages.h"
#include "tools/parcelor/ContainerScan.h"
#include "tools/parcelor/Tags.h"

namespace {

using fixture::Bytes;

const std::vector<std::string> kTags = {
    parcelor::kDriverImageTag, parcelor::kBiosImageTag,      parcelor::kIniImageTag,   parcelor::kEcImageTag,
    parcelor::kMeImageTag,     parcelor::kOemIdTag,          parcelor::kPfatHeaderTag, parcelor::kPfatCertificateTag,
    parcelor::kSignatureTag,   parcelor::kSignature2Tag,
};

std::set<size_t> Occurrences(const Bytes& File) {
  std::set<size_t> at;
  for (const std::string& tag : kTags) {
    for (auto it = File.begin(); (it = std::search(it, File.end(), tag.begin(), tag.end())) != File.end(); ++it) {
      at.insert(it - File.begin());
    }
  }
  return at;
}

// Header offsets of the file's containers and of the containers of any
// file carried in a driver container.
void Headers(const Bytes& File, size_t Base, std::set<size_t>* At) {
  parcelor::ContainerScan scan = parcelor::ScanContainers(File.data(), File.size());
  ASSERT_TRUE(scan.Error.empty()) << scan.Error;
  for (const fixture::ContainerInfo& c : scan.Containers) {
    At->insert(Base + c.Offset);
    if (c.Tag == parcelor::kDriverImageTag) {
      Bytes inner(File.begin() + c.DataOffset(), File.begin() + c.DataOffset() + c.DataLength);
      Headers(inner, Base + c.DataOffset(), At);
    }
  }
}

TEST(TagPlacement, BuiltImagesHoldNoTagText) {
  for (const char* name : {"updengine.efi", "updlaunch.efi"}) {
    EXPECT_TRUE(Occurrences(testsupport::ReadProductImage(name)).empty()) << name;
  }
}

TEST(TagPlacement, PackagesHoldTagTextsOnlyAsHeaders) {
  testsupport::EnginePayloadSet payloads;
  payloads.Bios = Bytes(8192, 0xFF);
  payloads.Ec = Bytes(100, 0xEC);
  payloads.Me = Bytes(100, 0x3E);
  payloads.OemId = Bytes(16, 0x01);
  payloads.PfatHeader = Bytes(64, 0x02);
  payloads.PfatCertificate = Bytes(64, 0x03);
  const Bytes engine = testsupport::PackEngine(payloads);
  const Bytes launcher = testsupport::PackLauncher(engine);

  for (const Bytes* file : {&engine, &launcher}) {
    std::set<size_t> headers;
    Headers(*file, 0, &headers);
    EXPECT_EQ(Occurrences(*file), headers);
  }
}

}  // namespace
