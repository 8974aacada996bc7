#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

#include "tls_server/tls_server.hpp"

namespace tls_test {

// The certificates, made once per process (EC P-256: quick and even under sanitizers).
struct Pki {
  EVP_PKEY* ca_key = nullptr;
  X509* ca = nullptr;
  EVP_PKEY* leaf_key = nullptr;
  X509* good = nullptr;
  X509* other_ca_leaf = nullptr;
  X509* wrong_name = nullptr;
  X509* expired = nullptr;
  std::string ca_pem;

  X509* leaf(Leaf which) const;
};

const Pki& test_pki();

}  // namespace tls_test
