/*
 * Checks a capsule's Authenticode signature in a fixed order: locate the certificate table, take
 * the DER of its first WIN_CERTIFICATE, decode it as PKCS#7, detach the SpcIndirectDataContent
 * bytes, parse the digest algorithm and image digest from them, rehash the image with that
 * algorithm and compare, and only then verify the signer over the detached bytes against the
 * trusted certificate. Each helper fills *Why and returns false on the first failure.
 * TakeSignedContent must run before CheckSigner, because detaching the content is what makes
 * PKCS7_verify digest exactly Content.
 */
#include "sim/signing/CapsuleSignature.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>
#include <vector>

#include "sim/signing/AuthenticodeHash.h"
#include "sim/signing/IndirectData.h"
#include "tools/pe/PeFile.h"

namespace signing {
namespace {

// A unique_ptr whose deleter is a stateless constant wrapping the matching libcrypto free
// function, so each owned object is released by the right call on every return path.
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, std::integral_constant<decltype(Free), Free>>;

constexpr size_t kWinCertificateHeader = 8;  // dwLength, wRevision, wCertificateType

using pe::Fail;

// Little-endian read; for example bytes 10 02 00 00 give 0x0210, which is 528.
uint32_t Le32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}
uint16_t Le16(const uint8_t* P) { return uint16_t(P[0] | P[1] << 8); }

// The PKCS#7 bytes of the table's first entry, which must be an
// Authenticode signature.
bool FirstSignature(const uint8_t* Bytes, const SignedImageLayout& Layout, const uint8_t** Der, size_t* DerLength,
                    std::string* Why) {
  const uint8_t* Entry = Bytes + Layout.CertificateTableOffset;
  if (Layout.CertificateTableSize < kWinCertificateHeader) {
    return Fail(Why, "the certificate table (" + std::to_string(Layout.CertificateTableSize) +
                         " bytes) is too short for a WIN_CERTIFICATE header");
  }
  const uint32_t EntryLength = Le32(Entry);
  // A length of exactly 8 is refused because it leaves no signature bytes. The entry may be
  // shorter than the table; any later entries or padding are not examined.
  if (EntryLength <= kWinCertificateHeader || EntryLength > Layout.CertificateTableSize) {
    return Fail(Why, "the first WIN_CERTIFICATE claims " + std::to_string(EntryLength) +
                         " bytes in a certificate table of " + std::to_string(Layout.CertificateTableSize));
  }
  // Revision and type are 16-bit little-endian fields at offsets 4 and 6 of the entry.
  if (Le16(Entry + 4) != kWinCertRevision || Le16(Entry + 6) != kWinCertTypePkcsSignedData) {
    return Fail(Why, "the first WIN_CERTIFICATE is not a PKCS#7 signature (revision 0x0200, type 0x0002)");
  }
  *Der = Entry + kWinCertificateHeader;
  *DerLength = EntryLength - kWinCertificateHeader;
  return true;
}

// The signed content of an Authenticode SignedData: the value of its
// SpcIndirectDataContent SEQUENCE, without tag and length. The SignedData
// is left detached so that libcrypto digests exactly these bytes.
bool TakeSignedContent(PKCS7* Signature, std::vector<uint8_t>* Content, std::string* Why) {
  if (!PKCS7_type_is_signed(Signature) || Signature->d.sign == nullptr || Signature->d.sign->contents == nullptr) {
    return Fail(Why, "the signature is not a PKCS#7 SignedData");
  }
  PKCS7* Inner = Signature->d.sign->contents;
  // The second argument 1 makes OBJ_txt2obj accept only the dotted numeric form; if that object
  // cannot be made, the content type is refused.
  const Owned<ASN1_OBJECT, ASN1_OBJECT_free> Expected(OBJ_txt2obj(kSpcIndirectDataOid, 1));
  if (Inner->type == nullptr || !Expected || OBJ_cmp(Inner->type, Expected.get()) != 0) {
    return Fail(Why, "the SignedData does not sign an SpcIndirectDataContent");
  }
  ASN1_TYPE* Any = Inner->d.other;
  // A SEQUENCE held in an ASN1_TYPE keeps its whole DER encoding, tag and length included, which
  // is why SequenceValue strips them next and must consume every byte.
  if (Any == nullptr || Any->type != V_ASN1_SEQUENCE || Any->value.sequence == nullptr) {
    return Fail(Why, "the SpcIndirectDataContent is missing or not a SEQUENCE");
  }
  const uint8_t* Value = nullptr;
  size_t ValueLength = 0;
  const uint8_t* Next = nullptr;
  const uint8_t* Der = Any->value.sequence->data;
  const size_t DerLength = size_t(Any->value.sequence->length);
  if (!SequenceValue(Der, DerLength, &Value, &ValueLength, &Next) || Next != Der + DerLength) {
    return Fail(Why, "the SpcIndirectDataContent SEQUENCE is malformed");
  }
  // The bytes are copied first because Value points into Any, which is freed on the next line.
  Content->assign(Value, Value + ValueLength);
  // Freeing the content and setting d.other to null detaches the SignedData. PKCS7_verify then
  // reads the content from the BIO, and PKCS7_free does not free Any a second time.
  ASN1_TYPE_free(Any);
  Inner->d.other = nullptr;
  return true;
}

// The store holds only the trusted certificate. Because no extra certificates are passed,
// PKCS7_verify takes the signer from the certificates inside the signature and must chain it to
// that one. PKCS7_BINARY keeps the detached content from being treated as text with line endings
// to translate.
bool CheckSigner(const TrustedCertificate& Trusted, PKCS7* Signature, const std::vector<uint8_t>& Content,
                 std::string* Why) {
  const Owned<X509_STORE, X509_STORE_free> Store(X509_STORE_new());
  const Owned<BIO, BIO_free_all> Data(BIO_new_mem_buf(Content.data(), int(Content.size())));
  if (!Store || !Data || X509_STORE_add_cert(Store.get(), Trusted.Certificate.get()) != 1) {
    return Fail(Why, "cannot set up the signature check: " + TakeOpenSslError());
  }
  // Code signing, not mail: no S/MIME key-usage rules for the signer.
  X509_STORE_set_purpose(Store.get(), X509_PURPOSE_ANY);
  if (PKCS7_verify(Signature, nullptr, Store.get(), Data.get(), nullptr, PKCS7_BINARY) != 1) {
    return Fail(Why, "the PKCS#7 signature does not verify against the trusted certificate: " +
                         TakeOpenSslError());
  }
  return true;
}

}  // namespace

bool VerifyCapsuleSignature(const TrustedCertificate& Trusted, const uint8_t* Bytes, size_t Length,
                            std::string* Why) {
  // Emptying the error queue first makes TakeOpenSslError report an error from this check, not a
  // leftover from earlier calls.
  ERR_clear_error();
  if (!Trusted.Certificate) {
    return Fail(Why, "no trusted certificate is loaded");
  }
  SignedImageLayout Layout;
  const uint8_t* Der = nullptr;
  size_t DerLength = 0;
  if (!FindSignedImageLayout(Bytes, Length, &Layout, Why) || !FirstSignature(Bytes, Layout, &Der, &DerLength, Why)) {
    return false;
  }
  // d2i_PKCS7 advances the pointer it is given, so it gets a copy and Der stays unchanged.
  const unsigned char* P = Der;
  const Owned<PKCS7, PKCS7_free> Signature(d2i_PKCS7(nullptr, &P, long(DerLength)));
  if (!Signature) {
    return Fail(Why, "the signature is not DER PKCS#7: " + TakeOpenSslError());
  }
  std::vector<uint8_t> Content;
  IndirectData Indirect;
  std::vector<uint8_t> ImageDigest;
  // The content must be parsed before hashing, because the DigestInfo inside it names the
  // algorithm HashImage uses.
  if (!TakeSignedContent(Signature.get(), &Content, Why) ||
      !ParseIndirectData(Content.data(), Content.size(), &Indirect, Why) ||
      !HashImage(Bytes, Layout, Indirect.Digest, &ImageDigest, Why)) {
    return false;
  }
  // The sizes are compared first because CRYPTO_memcmp reads ImageDigest.size() bytes from both
  // buffers. It also takes the same time wherever the bytes differ.
  if (ImageDigest.size() != Indirect.ImageDigest.size() ||
      CRYPTO_memcmp(ImageDigest.data(), Indirect.ImageDigest.data(), ImageDigest.size()) != 0) {
    return Fail(Why, std::string("the image's ") + EVP_MD_get0_name(Indirect.Digest) +
                         " hash differs from the signed one: the file was changed after signing");
  }
  // The signer is checked last, over the same Content whose image digest has just matched.
  return CheckSigner(Trusted, Signature.get(), Content, Why);
}

}  // namespace signing
