/*
 * Makes a short-lived, self-signed P-256 certificate for the local host and writes it and its key
 * as PEM files. The fields and extensions are filled in first and the signature comes last,
 * because it covers them all. Steps checked by require throw on failure, and the smart pointers
 * then release the OpenSSL objects.
 */
#include "support/tls_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace test {

namespace {

void require(bool ok, char const* what)
{
    if (!ok)
        throw std::runtime_error(std::string("making the test certificate failed at ") + what);
}

void add_extension(X509* certificate, int nid, char const* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate stands as both issuer and subject, as it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "an extension");
    // The certificate stores a copy, so the extension is still ours to free.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// `write` must return 1 on success, as OpenSSL's PEM writers do.
void write_pem(std::filesystem::path const& file, auto&& write)
{
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(file.c_str(), "wb"), std::fclose);
    require(out != nullptr, "opening a PEM file");
    require(write(out.get()) == 1, "writing a PEM file");
}

} // namespace

TlsCertificate make_tls_certificate(std::filesystem::path const& folder)
{
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    require(key != nullptr, "the key");
    std::unique_ptr<X509, void (*)(X509*)> certificate(X509_new(), X509_free);
    require(certificate != nullptr, "the certificate");
    X509* const cert = certificate.get();
    // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from a day ago until a day from now, in seconds.
    X509_gmtime_adj(X509_getm_notBefore(cert), -86400);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key.get());
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<unsigned char const*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    add_extension(cert, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
    // Clients match an address against the IP entries and a name against the DNS ones, so both
    // ways of reaching the local host are listed.
    add_extension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    require(X509_sign(cert, key.get(), EVP_sha256()) > 0, "signing");

    TlsCertificate files { folder / "test-certificate.pem", folder / "test-key.pem" };
    write_pem(files.certificate, [&](FILE* out) { return PEM_write_X509(out, cert); });
    // Without a cipher the key is written unencrypted and can be loaded without a passphrase.
    write_pem(files.key,
        [&](FILE* out) { return PEM_write_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    return files;
}

} // namespace test
