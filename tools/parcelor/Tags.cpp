/*
 * Checks one byte position against every payload container tag, the two signature tags included,
 * by comparing raw bytes.
 */
#include "tools/parcelor/Tags.h"

#include <cstring>

#include "tools/fixture/Container.h"

namespace parcelor {

bool IsKnownTag(const unsigned char* Data) {
  for (const std::string* Tag :
       {&kDriverImageTag, &kBiosImageTag, &kIniImageTag, &kEcImageTag, &kMeImageTag, &kOemIdTag,
        &kPfatHeaderTag, &kPfatCertificateTag, &kSignatureTag, &kSignature2Tag}) {
    // Compares fixture::kContainerTagSize bytes, so Data must have at least that many readable
    // bytes. No terminator is expected.
    if (std::memcmp(Data, Tag->data(), fixture::kContainerTagSize) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace parcelor
