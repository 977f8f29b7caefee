// A key and a self-signed certificate made in memory for a service on 127.0.0.1, so that a loopback
// service can speak HTTPS that only the run holding the certificate trusts: nothing is read from or
// written to disk.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class LoopbackCertificate {
 public:
  /// A fresh P-256 key and a certificate for it valid for the address 127.0.0.1 only, for a day; its
  /// subject is `name` and a random serial. Throws std::runtime_error with one line when OpenSSL fails.
  explicit LoopbackCertificate(std::string_view name);

  X509* certificate() const { return certificate_.get(); }
  EVP_PKEY* key() const { return key_.get(); }
  /// The certificate as PEM text, to be added as a trust anchor.
  const std::string& pem() const { return pem_; }

 private:
  struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
  };
  std::unique_ptr<EVP_PKEY, KeyDeleter> key_;
  std::unique_ptr<X509, CertificateDeleter> certificate_;
  std::string pem_;
};

}  // namespace platform
