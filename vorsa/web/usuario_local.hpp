#pragma once
// The local-user test: the user at the server's own machine may upload, open
// files, store in the local database and overwrite saved graphs freely.
#include "http/tipos.hpp"

namespace pagina {

// True exactly when the socket peer is "127.0.0.1" (no other loopback form
// counts) and the request does not come from a page of another site: the
// `Host` header, when present, must name this machine ("127.0.0.1" or
// "localhost", any port), and an `Origin` header, when present, must name the
// address in the `Host` header.
bool usuarioLocal(const http::Requisicao& req);

}  // namespace pagina
