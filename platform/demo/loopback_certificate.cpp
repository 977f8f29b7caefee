/*
 * Makes a key and fills in a certificate for it, then signs it with that same key and stores the
 * PEM text. The constructor's order matters: the key identifiers need the public key in place, and
 * the signature has to come after every field it covers. Failures that go through fail leave as
 * exceptions, and the owning pointers release the key and certificate.
 */
#include "platform/demo/loopback_certificate.hpp"

#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <stdexcept>
#include <utility>

namespace platform {
namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("loopback certificate: " + what); }

// Writes through a memory buffer that is freed on both paths; BIO_free accepts null, so the failed
// allocation needs no case of its own.
std::string to_pem(X509* certificate) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (bio == nullptr || PEM_write_bio_X509(bio, certificate) != 1) {
    BIO_free(bio);
    fail("cannot write the certificate as PEM");
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // The buffer belongs to the BIO and has no terminating zero, so it is copied by length before
  // the BIO is freed.
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

}  // namespace

LoopbackCertificate::LoopbackCertificate(std::string_view name)
    : key_(EVP_EC_gen("P-256")), certificate_(X509_new()) {
  if (!key_ || !certificate_) {
    fail("cannot make a key and certificate");
  }
  X509* cert = certificate_.get();
  std::uint32_t serial = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
  // Maps the number to 1 through 0x7fffffff: 0 becomes 1, and the result stays positive even where
  // long has 32 bits.
  serial = serial % 0x7fffffff + 1;
  // Versions count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(serial));
  // Starting an hour back tolerates a clock that runs slightly behind.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key_.get());
  const std::string common_name = std::string(name) + " " + std::to_string(serial);
  X509_NAME* subject = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                             -1, -1, 0);
  X509_set_issuer_name(cert, subject);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The certificate is its own issuer. The authority key identifier is taken from the issuer's
  // subject key identifier, so that entry comes earlier in the table.
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  // A CA certificate, so that it can stand as its own trust anchor; valid for the loopback address only.
  const std::pair<int, const char*> extensions[] = {{NID_basic_constraints, "critical,CA:TRUE"},
                                                     {NID_subject_key_identifier, "hash"},
                                                     {NID_authority_key_identifier, "keyid:always"},
                                                     {NID_subject_alt_name, "IP:127.0.0.1"}};
  for (const auto& [nid, value] : extensions) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    const bool added = extension != nullptr && X509_add_ext(cert, extension, -1) == 1;
    // X509_add_ext stores a copy, so this one is freed whether or not adding worked, and before
    // fail can throw.
    X509_EXTENSION_free(extension);
    if (!added) {
      fail(std::string("cannot add the certificate extension ") + value);
    }
  }
  if (X509_sign(cert, key_.get(), EVP_sha256()) == 0) {
    fail("cannot sign the certificate");
  }
  pem_ = to_pem(cert);
}

}  // namespace platform
