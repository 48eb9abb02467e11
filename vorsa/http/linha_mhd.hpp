#pragma once
// What the server reads and writes of libmicrohttpd beyond its interface,
// kept here alone. The library hands the request target to the URI log
// callback as a C string that points into its read buffer, and tells no
// length of it: a NUL byte in the target cuts it short without a word. Both
// readings below (tomaAlvo's cut of the query, alvoComNul) rely on how
// libmicrohttpd lays the request line out in that buffer when it calls the
// callback (the target, a NUL where the blank before the version stood, the
// version) and on its parsing the query from that buffer right after the
// callback. They were checked against kVersaoVerificada alone: the server
// uses them only when the library linked is that version (leiturasValem),
// and otherwise takes the target with copiaAlvo and leaves the library's
// buffer alone. The server's tests fail when the library lays the line out
// otherwise.
#include <string>
#include <string_view>

namespace http::linha_mhd {

// The libmicrohttpd version these were checked against, and the one linked.
inline constexpr std::string_view kVersaoVerificada = "0.9.75";
std::string versaoLigada();

// True when the readings of the library's buffer may be used with the
// library of version `versao`: it is kVersaoVerificada.
bool leiturasValem(std::string_view versao);

// The request target as the URI log callback gets it.
struct Alvo {
  std::string texto;          // up to its first NUL byte
  const char* fim = nullptr;  // where `texto` ends in the library's read buffer
};

// The target copied from the URI log callback's `uri`, as the library's
// interface hands it (the query included, before the library parses it),
// leaving its buffer alone: `fim` stays null, so that alvoComNul says
// false. Null gives an empty target.
Alvo copiaAlvo(const char* uri);

// Takes the target from the URI log callback's `uri` (null gives an empty
// target) and empties, in the library's read buffer, the query that
// libmicrohttpd would parse next into records of its own, in the
// connection's memory (a few thousand arguments exhaust it, and
// libmicrohttpd 0.9.75 then queues its 431 answer but goes on reading the
// head, so that the client waits for the timeout and gets nothing). The
// server reads the query from its own copy in `texto`.
Alvo tomaAlvo(const char* uri);

// True when the request line held a NUL byte in the target: the version that
// the access handler gets (`versao`) does not follow the target's end and one
// separator in the same line. False for a target taken with copiaAlvo.
bool alvoComNul(const Alvo& alvo, const char* versao);

}  // namespace http::linha_mhd
