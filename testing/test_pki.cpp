/*
 * Generates two P-256 key pairs, a self-signed CA certificate and a server certificate signed by
 * that CA, and stores them as the PEM files a TLS test server and its clients load. make_test_pki
 * drives the helpers: make_cert fills the fields common to both certificates, add_extension
 * attaches the v3 extensions and write_pem saves the results. Each certificate is signed last,
 * because the signature covers the names and extensions set before it.
 */
#include "testing/test_pki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace kestro::test {

namespace {

struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    // unique_ptr skips its deleter for null, so a failed fopen never reaches fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test PKI: ") + what);
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Free> ext(
        X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    check(ext != nullptr, "extension");
    // X509_add_ext stores a copy, so ext still frees its own object; -1 appends after the existing
    // extensions.
    X509_add_ext(cert, ext.get(), -1);
}

Cert make_cert(EVP_PKEY* key, const std::string& common_name, long serial) {
    Cert cert(X509_new());
    // X.509 versions count from zero: 2 means v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Backdated by 3600 seconds, so a peer whose clock runs up to an hour behind still finds the
    // certificate valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 365);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                               0);
    return cert;
}

void write_pem(const std::string& path, X509* cert, EVP_PKEY* key) {
    std::unique_ptr<std::FILE, Free> f(std::fopen(path.c_str(), "w"));
    check(f != nullptr, "cannot write a PEM file");
    if (cert != nullptr)
        check(PEM_write_X509(f.get(), cert) == 1, "write certificate");
    if (key != nullptr) {
        check(PEM_write_PrivateKey(f.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
              "write key");
    }
}

bool is_ip(const std::string& name) {
    return name.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

Pki make_test_pki(const std::string& dir, const std::string& ca_name,
                  const std::vector<std::string>& names) {
    Key ca_key(EVP_EC_gen("P-256"));
    Key server_key(EVP_EC_gen("P-256"));
    check(ca_key && server_key, "key generation");

    Cert ca = make_cert(ca_key.get(), ca_name, 1);
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    // X509_sign returns the signature's size, so anything above zero is success.
    check(X509_sign(ca.get(), ca_key.get(), EVP_sha256()) > 0, "sign CA");

    Cert server = make_cert(server_key.get(), names.empty() ? "server" : names.front(), 2);
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    std::string alt;
    for (const auto& n : names) {
        if (!alt.empty())
            alt += ",";
        alt += (is_ip(n) ? "IP:" : "DNS:") + n;
    }
    add_extension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    // keyid is taken from the issuer's subject key identifier, so the CA must already carry that
    // extension.
    add_extension(server.get(), ca.get(), NID_authority_key_identifier, "keyid");
    if (!alt.empty())
        add_extension(server.get(), ca.get(), NID_subject_alt_name, alt);
    check(X509_sign(server.get(), ca_key.get(), EVP_sha256()) > 0, "sign server");

    Pki pki{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
    // The CA's private key is not written, so nothing more can be signed by this CA after the
    // return.
    write_pem(pki.ca_file, ca.get(), nullptr);
    write_pem(pki.cert_file, server.get(), nullptr);
    write_pem(pki.key_file, nullptr, server_key.get());
    return pki;
}

}  // namespace kestro::test
