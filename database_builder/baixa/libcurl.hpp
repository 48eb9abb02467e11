#pragma once
// libcurl's global state, owned by the process: set up on the first call,
// from whichever thread, and cleaned up once when the process ends. Every
// use of libcurl in the build tool calls inicia() first.
namespace libcurl {

// Throws erro::Erro when libcurl cannot set itself up.
void inicia();

}  // namespace libcurl
