#pragma once

#include <string_view>

#include "error.h"

// Why a request to the model service failed, in a few words the user can act
// on, put before the HTTP client's own (English) description.
namespace orvane {

// The kinds of transport failure that the user can tell apart.
enum class TransportError {
  other,          // anything else: no cause is added
  cannotConnect,  // nothing answered at the server's address
  timedOut,       // the time limit struck first
  cannotResolve,  // the server's name could not be looked up
  insecure,       // the TLS handshake or the certificate check failed
  proxy,          // the proxy could not be reached or refused the way on
};

// The kind of a failed libcurl transfer: `curlCode` is its CURLcode, and
// `throughProxy` tells whether the request went to a proxy, which is then the
// one that could not be connected to.
TransportError transportErrorOf(int curlCode, bool throughProxy);

// The short Chinese cause of `kind`; empty for TransportError::other.
std::string_view transportCause(TransportError kind);

// `detail` with the cause of `kind` on a line of its own before it; `detail`
// alone for TransportError::other.
Error withTransportCause(TransportError kind, const Error& detail);

// "服务器返回 <status>", followed by its cause where one is known: for a 5xx
// status "（服务暂时不可用）", for 402 (no balance), 404 (the address may
// have moved) and 429 (too many requests) a cause and what to do.
Error serverStatusError(int status);

}  // namespace orvane
