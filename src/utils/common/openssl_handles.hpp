#pragma once
// Owning handles for the OpenSSL objects the core and the application create, so every early
// return frees them.

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>
#include <string_view>

namespace vantic::openssl {

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* handle) const { Free(handle); }
};

using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

// The one text for a cryptographic failure without a more specific cause (a point off the curve,
// a tag that does not match, a refused key): OpenSSL queues no dependable reason for these.
inline constexpr std::string_view kUnspecifiedFailure = "ring::error::Unspecified";

// Drops the reasons OpenSSL queued for a failure already reported, so they cannot be mistaken
// for the cause of a later one on this thread.
inline void clear_errors() {
    ERR_clear_error();
}

}  // namespace vantic::openssl
