/*
 * Builds a small set of test certificates with OpenSSL once per process: a test authority, a
 * second authority, and four server leaves that all share one key. The authority's PEM text is
 * kept as well. make_cert fills one certificate from a CertSpec, and make_pki calls it so that
 * each leaf is signed by an authority made before it. test_pki keeps the result in a
 * function-local static, and write_ca_file writes out its PEM. Any failed OpenSSL call goes
 * through check, which ends the process.
 */
#include "test_pki.hpp"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace tls_test {
namespace {

// A failure prints which call failed and aborts, so no caller ever sees a half-built set.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "test certificates: %s failed\n", what);
    std::abort();
  }
}

EVP_PKEY* make_key() {
  // A fresh P-256 key is made on every call, so keys and signatures differ from run to run.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  check(key != nullptr, "EVP_EC_gen");
  return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  // The issuer and subject are both given so that the key identifier extensions can read the right
  // keys.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "X509V3_EXT_conf_nid");
  check(X509_add_ext(cert, ext, -1) == 1, "X509_add_ext");
  // X509_add_ext adds a copy of the extension, so this one is freed here.
  X509_EXTENSION_free(ext);
}

struct CertSpec {
  const char* common_name;
  EVP_PKEY* key;
  X509* issuer;  // null: self-signed
  EVP_PKEY* issuer_key;
  bool authority;
  const char* names;  // subjectAltName, for leaves
  long not_before;    // seconds from now
  long not_after;
  long serial;
};

X509* make_cert(const CertSpec& spec) {
  X509* cert = X509_new();
  check(cert != nullptr, "X509_new");
  // Version 2 is zero-based and means an X.509 v3 certificate, which extensions require.
  check(X509_set_version(cert, 2) == 1, "X509_set_version");
  check(ASN1_INTEGER_set(X509_get_serialNumber(cert), spec.serial) == 1, "serial");
  // The times are now plus the offset in seconds, so a negative offset lies in the past: -kDay is
  // one day ago.
  check(X509_gmtime_adj(X509_getm_notBefore(cert), spec.not_before) != nullptr, "notBefore");
  check(X509_gmtime_adj(X509_getm_notAfter(cert), spec.not_after) != nullptr, "notAfter");
  check(X509_set_pubkey(cert, spec.key) == 1, "X509_set_pubkey");
  X509_NAME* name = X509_get_subject_name(cert);
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(spec.common_name), -1, -1, 0) == 1,
        "CN");
  // With no issuer the certificate signs itself, and its issuer name is its own subject.
  X509* issuer = spec.issuer != nullptr ? spec.issuer : cert;
  check(X509_set_issuer_name(cert, X509_get_subject_name(issuer)) == 1, "issuer");
  add_extension(cert, issuer, NID_subject_key_identifier, "hash");
  // This must follow the subject key identifier, because for a self-signed authority the "always"
  // key id comes from the certificate itself.
  add_extension(cert, issuer, NID_authority_key_identifier, "keyid:always");
  if (spec.authority) {
    add_extension(cert, issuer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert, issuer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert, issuer, NID_key_usage, "critical,digitalSignature");
    add_extension(cert, issuer, NID_ext_key_usage, "serverAuth");
    // Leaves need names; the address and host names checked against the certificate come from
    // here.
    add_extension(cert, issuer, NID_subject_alt_name, spec.names);
  }
  // Signed with the issuer's key, or with the certificate's own key when there is no issuer key.
  check(X509_sign(cert, spec.issuer_key != nullptr ? spec.issuer_key : spec.key, EVP_sha256()) > 0, "X509_sign");
  return cert;
}

// One day in seconds: 86400.
constexpr long kDay = 24 * 60 * 60;
constexpr const char* kLoopback = "IP:127.0.0.1,DNS:localhost";

Pki make_pki() {
  Pki pki;
  pki.ca_key = make_key();
  // The authorities and the good leaves are valid from one day ago for 30 days. The serials run
  // from 1 to 6, one per certificate.
  pki.ca = make_cert({"Test authority", pki.ca_key, nullptr, nullptr, true, nullptr, -kDay, 30 * kDay, 1});
  EVP_PKEY* other_key = make_key();
  // The second authority is kept only long enough to sign its leaf, then freed below, because
  // make_cert only copies its name.
  X509* other_ca = make_cert({"Other authority", other_key, nullptr, nullptr, true, nullptr, -kDay, 30 * kDay, 2});
  pki.leaf_key = make_key();
  pki.good = make_cert({"127.0.0.1", pki.leaf_key, pki.ca, pki.ca_key, false, kLoopback, -kDay, 30 * kDay, 3});
  pki.other_ca_leaf =
      make_cert({"127.0.0.1", pki.leaf_key, other_ca, other_key, false, kLoopback, -kDay, 30 * kDay, 4});
  pki.wrong_name = make_cert(
      {"other.invalid", pki.leaf_key, pki.ca, pki.ca_key, false, "DNS:other.invalid", -kDay, 30 * kDay, 5});
  // The expired leaf started two days ago and ended one day ago.
  pki.expired = make_cert({"127.0.0.1", pki.leaf_key, pki.ca, pki.ca_key, false, kLoopback, -2 * kDay, -kDay, 6});
  X509_free(other_ca);
  EVP_PKEY_free(other_key);

  BIO* bio = BIO_new(BIO_s_mem());
  // The authority is written as PEM into a memory BIO so its text can be copied out.
  check(bio != nullptr && PEM_write_bio_X509(bio, pki.ca) == 1, "PEM_write_bio_X509");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // The BIO owns this buffer, so it is copied by length before the BIO is freed.
  pki.ca_pem.assign(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pki;
}

}  // namespace

X509* Pki::leaf(Leaf which) const {
  switch (which) {
    case Leaf::Good:
      return good;
    case Leaf::OtherCa:
      return other_ca_leaf;
    case Leaf::WrongName:
      return wrong_name;
    case Leaf::Expired:
      return expired;
  }
  // Reached only for a value outside the four named leaves, and then the good leaf is returned.
  return good;
}

const Pki& test_pki() {
  // Built on the first call; the language makes this setup happen only once, even across threads.
  static const Pki pki = make_pki();
  return pki;
}

void write_ca_file(const std::filesystem::path& path) {
  // Replaces any file already at the path with the authority's PEM text.
  std::ofstream(path, std::ios::binary) << test_pki().ca_pem;
}

}  // namespace tls_test
