/*
 * Parses the DER of an SpcIndirectDataContent with strict bounds. SequenceValue finds a
 * definite-length SEQUENCE and where it ends. ParseIndirectData uses it to step over the first
 * element and reach the DigestInfo. It then decodes the algorithm identifier and digest with
 * libcrypto and requires each to end exactly where its container does.
 */
#include "sim/signing/IndirectData.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>

#include "tools/pe/PeFile.h"

namespace signing {

using pe::Fail;

bool SequenceValue(const uint8_t* Der, size_t Length, const uint8_t** Value, size_t* ValueLength,
                   const uint8_t** Next) {
  // ASN1_get_object takes a long length, so longer inputs are refused, and empty input has no
  // element.
  if (Length == 0 || Length > LONG_MAX) {
    return false;
  }
  const unsigned char* P = Der;
  long Inner = 0;
  int Tag = 0;
  int Class = 0;
  // 0x80: malformed or longer than Length; 0x01 with 0x20: indefinite length.
  const int Flags = ASN1_get_object(&P, &Inner, &Tag, &Class, long(Length));
  // Flags must be exactly V_ASN1_CONSTRUCTED. For example 30 03 02 01 05 gives tag 16, universal
  // class, Inner 3, *Value at Der+2 and *Next at Der+5.
  if ((Flags & 0x80) != 0 || Flags != V_ASN1_CONSTRUCTED || Tag != V_ASN1_SEQUENCE ||
      Class != V_ASN1_UNIVERSAL) {
    return false;
  }
  *Value = P;
  *ValueLength = size_t(Inner);
  *Next = P + Inner;
  return true;
}

bool ParseIndirectData(const uint8_t* Content, size_t Length, IndirectData* Out, std::string* Why) {
  *Out = IndirectData{};
  const uint8_t* End = Content + Length;
  const uint8_t* Value = nullptr;
  size_t ValueLength = 0;
  const uint8_t* Next = nullptr;
  // SpcAttributeTypeAndOptionalValue: what kind of file; the digest check
  // against the image settles that.
  if (!SequenceValue(Content, Length, &Value, &ValueLength, &Next)) {
    return Fail(Why, "SpcIndirectDataContent does not start with its data SEQUENCE");
  }
  const uint8_t* DigestInfo = nullptr;
  size_t DigestInfoLength = 0;
  // The DigestInfo must end exactly at End, so trailing bytes after it are refused.
  if (!SequenceValue(Next, size_t(End - Next), &DigestInfo, &DigestInfoLength, &Next) || Next != End) {
    return Fail(Why, "SpcIndirectDataContent holds no DigestInfo SEQUENCE as its last element");
  }

  const unsigned char* P = DigestInfo;
  const unsigned char* const DigestInfoEnd = DigestInfo + DigestInfoLength;
  // d2i_X509_ALGOR advances P past the algorithm identifier, leaving it on the OCTET STRING that
  // follows.
  std::unique_ptr<X509_ALGOR, void (*)(X509_ALGOR*)> Algorithm(
      d2i_X509_ALGOR(nullptr, &P, long(DigestInfoLength)), X509_ALGOR_free);
  if (!Algorithm) {
    return Fail(Why, "the DigestInfo's algorithm identifier does not parse");
  }
  std::unique_ptr<ASN1_OCTET_STRING, void (*)(ASN1_OCTET_STRING*)> Digest(
      d2i_ASN1_OCTET_STRING(nullptr, &P, long(DigestInfoEnd - P)), ASN1_OCTET_STRING_free);
  if (!Digest || P != DigestInfoEnd) {
    return Fail(Why, "the DigestInfo holds no digest OCTET STRING as its last element");
  }
  const ASN1_OBJECT* Oid = nullptr;
  // Only the OID is read; the algorithm's parameters are not examined.
  X509_ALGOR_get0(&Oid, nullptr, nullptr, Algorithm.get());
  Out->Digest = EVP_get_digestbyobj(Oid);
  if (Out->Digest == nullptr) {
    char Text[80];
    // With 1 as the last argument, the OID is written as dotted numbers, cut to fit the 80-byte
    // buffer.
    OBJ_obj2txt(Text, sizeof(Text), Oid, 1);
    return Fail(Why, std::string("the DigestInfo names digest algorithm ") + Text + ", which is not known");
  }
  const unsigned char* Bytes = ASN1_STRING_get0_data(Digest.get());
  // The digest's length is not matched to the algorithm here; VerifyCapsuleSignature compares
  // sizes.
  Out->ImageDigest.assign(Bytes, Bytes + ASN1_STRING_length(Digest.get()));
  return true;
}

}  // namespace signing
