// The tags of the payload containers the system looks for: 16 ASCII bytes
// each, no terminator.
#pragma once

#include <cstddef>
#include <string>

namespace parcelor {

// updengine inside updlaunch.
inline const std::string kDriverImageTag = "$_KORVAN_DRV_IMG";

// Inside updengine.
inline const std::string kBiosImageTag = "$_KORVAN_BIOSIMG";
inline const std::string kIniImageTag = "$_KORVAN_INI_IMG";
inline const std::string kEcImageTag = "$_KORVAN_EC_IMG_";
inline const std::string kMeImageTag = "$_KORVAN_ME_IMG_";
inline const std::string kOemIdTag = "$_KORVAN_OEM_ID_";
inline const std::string kPfatHeaderTag = "$_PFAT_HDR_IMG__";
inline const std::string kPfatCertificateTag = "$_PFAT_CER_IMG__";
// Travel with the package to the platform; the driver never searches them.
inline const std::string kSignatureTag = "$_KORVAN_BIOSCER";
inline const std::string kSignature2Tag = "$_KORVAN_BIOSCR2";

// The size of the first signature block.
constexpr size_t kSignatureSize = 256;

// True for the 16 bytes at Data when they are one of the tags above.
bool IsKnownTag(const unsigned char* Data);

}  // namespace parcelor
