/*
 * Negotiates and produces gzip answers over zlib. One check reads the client's Accept-Encoding,
 * another looks at the type and size of the answer, and the last function does the compression in
 * a single pass in memory. They share no state and do not call one another, so a caller has to
 * combine them.
 */
#include "http/compressao.hpp"

#include <zlib.h>

#include <cctype>
#include <cstdlib>

#include "comum/texto.hpp"

namespace http {

namespace {

// The blanks around a header's items and parameters.
constexpr std::string_view kBrancosCabecalho = " \t";

// The quality of one item of the header ("gzip;q=0.5" gives 0.5; none, 1).
double qualidade(const std::string& parametros) {
  for (const std::string& p : texto::divide(parametros, ';')) {
    std::string t = texto::minusculasAscii(texto::aparaBrancos(p, kBrancosCabecalho));
    if (t.rfind("q=", 0) == 0) {
      char* fim = nullptr;
      double q = std::strtod(t.c_str() + 2, &fim);
      // Text left after the number makes the quality 0: "q=0.5x" refuses the item.
      return fim && *fim == '\0' ? q : 0;
    }
  }
  return 1;
}

}  // namespace

bool aceitaGzip(std::string_view acceptEncoding) {
  // -1 means not named in the header, which is different from named with quality 0.
  double gz = -1;
  double todos = -1;
  for (const std::string& item : texto::divide(acceptEncoding, ',')) {
    auto pv = item.find(';');
    std::string nome =
        texto::minusculasAscii(texto::aparaBrancos(item.substr(0, pv), kBrancosCabecalho));
    double q = pv == std::string::npos ? 1 : qualidade(item.substr(pv + 1));
    if (nome == "gzip" || nome == "x-gzip") {
      gz = std::max(gz, q);
    } else if (nome == "*") {
      todos = q;
    }
  }
  // A named gzip outranks "*": "gzip;q=0, *" gives gz 0 and so false, while "br, *;q=0.5" leaves
  // gz at -1 and gives true.
  return gz >= 0 ? gz > 0 : todos > 0;
}

bool valeComprimir(std::string_view tipo, size_t tamanho) {
  if (tamanho < kMinimoComprimir) {
    return false;
  }
  std::string t = texto::minusculasAscii(
      texto::aparaBrancos(tipo.substr(0, tipo.find(';')), kBrancosCabecalho));
  return t.rfind("text/", 0) == 0 || t == "application/json" || t == "application/javascript" ||
         t == "image/svg+xml" || t == "application/xml";
}

std::optional<std::string> gzip(std::string_view dados) {
  z_stream z{};
  // 15 window bits + 16: a gzip header and trailer around the deflate data.
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::nullopt;
  }
  // With room for the worst case, one deflate call with Z_FINISH can reach Z_STREAM_END.
  std::string saida(deflateBound(&z, static_cast<uLong>(dados.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
  z.avail_in = static_cast<uInt>(dados.size());
  z.next_out = reinterpret_cast<Bytef*>(saida.data());
  z.avail_out = static_cast<uInt>(saida.size());
  int rc = deflate(&z, Z_FINISH);
  size_t escritos = saida.size() - z.avail_out;
  // Released before the result is tested, so both returns below free zlib's state.
  deflateEnd(&z);
  if (rc != Z_STREAM_END) {
    return std::nullopt;
  }
  saida.resize(escritos);
  return saida;
}

}  // namespace http
