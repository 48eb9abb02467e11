// Keyword graphs of web pages and of user files: concurrent downloads, the
// text of each answer by its content type, and the text of local documents.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "comum/texto.hpp"
#include "documentos/extrator.hpp"
#include "texto_html.hpp"
#include "unicode.hpp"
#include "vorsa_busca.hpp"

namespace busca {

namespace fs = std::filesystem;

namespace {

using Relogio = std::chrono::steady_clock;

// The time as a decimal number without a unit: 1500 ms gives "1.5".
std::string segundosDesde(Relogio::time_point t0) {
  std::ostringstream s;
  s << std::chrono::duration<double>(Relogio::now() - t0).count();
  return s.str();
}

// A file with a unique name and no extension in the system's temporary
// folder, holding the bytes given; removed with the object.
class ArquivoTemporario {
 public:
  // A constructor that throws does not run the destructor, so each failure after mkstemp removes
  // the file itself.
  explicit ArquivoTemporario(std::string_view bytes) {
    std::string modelo = (fs::temp_directory_path() / "vorsa_XXXXXX").string();
    // mkstemp writes the unique name over the X's, so it needs a writable buffer, and it creates
    // and opens the file in one step.
    int fd = ::mkstemp(modelo.data());
    if (fd < 0) {
      throw std::runtime_error(std::string("arquivo temporário: ") + std::strerror(errno));
    }
    // Set before the first write, because remove() does nothing while the path is empty.
    caminho_ = modelo;
    std::size_t escritos = 0;
    // write may take fewer bytes than asked: if 4096 of 10000 go through, the next turn starts at
    // 4096.
    while (escritos < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + escritos, bytes.size() - escritos);
      // A signal interrupted the call before it wrote anything, so the same piece is tried again.
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        // Saved at once, since close and remove can change errno before the message is built.
        int e = errno;
        ::close(fd);
        remove();
        throw std::runtime_error(std::string("arquivo temporário: ") + std::strerror(e));
      }
      escritos += static_cast<std::size_t>(n);
    }
    // Some write errors are reported only on closing, so a failure here also discards the file.
    if (::close(fd) != 0) {
      int e = errno;
      remove();
      throw std::runtime_error(std::string("arquivo temporário: ") + std::strerror(e));
    }
  }
  ~ArquivoTemporario() { remove(); }
  // Not copyable: two objects with one path would remove the file while the other still used it.
  ArquivoTemporario(const ArquivoTemporario&) = delete;
  ArquivoTemporario& operator=(const ArquivoTemporario&) = delete;
  const fs::path& caminho() const { return caminho_; }

 private:
  // Uses the error_code overload because the destructor calls it and must not throw. Clearing the
  // path makes a second call harmless.
  void remove() {
    if (!caminho_.empty()) {
      std::error_code ec;
      fs::remove(caminho_, ec);
      caminho_.clear();
    }
  }
  fs::path caminho_;
};

// The charset parameter of a Content-Type value, "" when none.
std::string charsetDe(std::string_view tipo) {
  // Walks from one ";" to the next. For `text/html; Charset="UTF-8"` the parameter is trimmed, its
  // key lowered to "charset" and the quotes dropped, which gives "UTF-8" in its own case.
  std::size_t i = 0;
  while ((i = tipo.find(';', i)) != std::string_view::npos) {
    std::string_view resto = tipo.substr(i + 1);
    const std::string parametro = texto::aparaBrancos(resto.substr(0, resto.find(';')));
    std::string_view p = parametro;
    auto eq = p.find('=');
    if (eq != std::string_view::npos) {
      std::string chave = texto::minusculasAscii(p.substr(0, eq));
      std::string_view valor = p.substr(eq + 1);
      if (chave == "charset") {
        if (valor.size() >= 2 && valor.front() == '"' && valor.back() == '"') {
          valor = valor.substr(1, valor.size() - 2);
        }
        return std::string(valor);
      }
    }
    ++i;
  }
  return {};
}

constexpr std::string_view kTipoPdf = "application/pdf";

// "text/html" and "application/pdf" pass, while "application/zip" and a missing type do not.
// textoURL sorts types the same way, so the two have to change together.
bool tipoLido(const std::optional<std::string>& tipo) {
  return tipo && (*tipo == kTipoPdf || !tipo->starts_with("application/"));
}

}  // namespace

// Downloads the addresses together and returns one entry per answer. Trouble with a single page is
// dealt with in textoURL and leaves its text empty; an exception that reaches this level is logged
// and gives an empty list.
std::vector<TextoPagina> VorsaBusca::downloadLista(const std::vector<std::string>& lista,
                                                   Cliente cliente) const {
  try {
    std::vector<PedidoWeb> pedidos;
    pedidos.reserve(lista.size());
    for (const std::string& url : lista) {
      PedidoWeb p;
      p.url = url;
      p.cabecalhos = {{"User-Agent", std::string(user_agent)}};
      p.limite = cfg_.limitePagina;
      p.tamanhoMaximo = ktamanhoMaximoArquivoDownload;
      // Only addresses asked for by a remote client are checked.
      p.verifica = cliente == Cliente::remoto ? VerificaEndereco::sim : VerificaEndereco::nao;
      p.leCorpo = [](const RespostaWeb& r) { return tipoLido(r.tipo); };
      pedidos.push_back(std::move(p));
    }
    std::vector<RespostaWeb> respostas = obtemVarios(pedidos);
    std::vector<TextoPagina> r;
    r.reserve(respostas.size());
    // Answers are matched to addresses by index, which relies on obtemVarios keeping the order of
    // the requests.
    for (std::size_t i = 0; i < respostas.size(); ++i) {
      r.push_back(textoURL(lista[i], respostas[i]));
    }
    return r;
  } catch (const std::exception& e) {
    registra({"erro em download: ", e.what()});
    return {};
  }
}

// Keeps the address in the result whatever happens, and leaves the text empty for an error, an
// unread type or an oversized page.
TextoPagina VorsaBusca::textoURL(const std::string& url, const RespostaWeb& r) const {
  TextoPagina par{url, {}};
  try {
    // Tested before the general failure, so that a file refused for its declared size is logged as
    // such and not as an error. The division drops the fraction: 7,900,000 bytes are logged as 7
    // MB.
    if (!r.ok && r.falha == Falha::tamanhoDeclarado) {
      registra({"Arquivo não baixado por ser grande: ",
                std::to_string(r.tamanhoDeclarado.value_or(0) / 1'000'000), " MB", url});
      return par;
    }
    if (!r.ok) {
      throw std::runtime_error(r.erro);
    }
    if (!r.tipo) {
      throw std::runtime_error("resposta sem Content-Type");
    }
    const std::string& tipo = *r.tipo;
    if (tipo == kTipoPdf) {
      // The extractor takes a path, so the body goes through a file that is removed at the end of
      // this block, also when the extraction throws. That file has no extension, hence the
      // explicit ".pdf".
      ArquivoTemporario tmp(r.corpo);
      std::string bytes = documentos::extraiTexto(tmp.caminho(), ".pdf");
      registra({"pdf em latin-1"});
      par.texto = unicode::deLatin1(bytes);
    } else if (tipo.starts_with("application/")) {
      registra({"Não baixou arquivo tipo ", tipo});
    } else {
      std::string charset = charsetDe(tipo);
      // A charset named in the header decides; without one, the decoder works from the bytes
      // alone.
      std::string texto = charset.empty() ? unicode::decodificaProvavel(r.corpo)
                                          : unicode::decodifica(r.corpo, charset);
      par.texto = textoVisivel(texto);
    }
  } catch (const std::exception& e) {
    registra({"erro em textoURL: ", e.what()});
    par.texto.clear();
  }
  // This limit is on the extracted text, apart from the download's own limit. A text over it is
  // dropped whole, not cut, and one of exactly the limit stays.
  if (unicode::tamanho(par.texto) > kTamanhoMaximoTextoPagina) {
    registra({"texto muito grande, será ignorado", url});
    par.texto.clear();
  }
  return par;
}

// Adds a node and a link for each keyword to an empty document. `origem` gives the id the links
// start from, but no node is added for that id here. A keyword found in two texts is added as a
// node twice, with the same id.
json VorsaBusca::grafoDeChaves(const std::vector<TextoPagina>& textos,
                               const std::function<std::string(const TextoPagina&)>& origem,
                               int n_palavras_chave) const {
  json doc = documentoVazio();
  for (const TextoPagina& t : textos) {
    std::vector<std::string> chaves;
    if (!t.texto.empty()) {
      // Caught per text, so a failure costs only that text's keywords and the others still reach
      // the graph. A missing keyword module takes the same path and leaves the document without
      // additions.
      try {
        if (!palavras_) {
          throw std::runtime_error("módulo de palavras-chave não carregado");
        }
        // HTML pages have already been through textoVisivel in textoURL; text from PDFs and local
        // documents goes through it here for the first time.
        chaves = palavras_->palavrasChave(textoVisivel(t.texto), n_palavras_chave);
      } catch (const std::exception& e) {
        registra({"erro na sopa: ", e.what()});
        chaves.clear();
      }
    }
    const std::string de = origem(t);
    for (const std::string& chave : chaves) {
      // The prefix marks a keyword id: "porto" becomes "CH_porto", which the link below repeats as
      // its target.
      const std::string id = "CH_" + chave;
      doc["no"].push_back(json{{"id", id},
                               {"descricao", ""},
                               {"nota", ""},
                               {"imagem", "key.png"},
                               {"cor", ""},
                               {"camada", 2}});
      doc["ligacao"].push_back(json{{"origem", de},
                                    {"destino", id},
                                    {"cor", "silver"},
                                    {"camada", 0},
                                    {"tipoDescricao", "link"},
                                    {"label", "chave"}});
    }
  }
  return doc;
}

// Links start at "LI_" plus the address. Download and keyword extraction are timed apart, each
// with its own log entry.
json VorsaBusca::json_busca_palavras_urls(const std::vector<std::string>& listaUrl,
                                          int n_palavras_chave, Cliente cliente) const {
  auto t0 = Relogio::now();
  std::vector<TextoPagina> textos = downloadLista(listaUrl, cliente);
  registra({"tempo download", segundosDesde(t0)});
  auto t1 = Relogio::now();
  json doc = grafoDeChaves(
      textos, [](const TextoPagina& t) { return "LI_" + t.url; }, n_palavras_chave);
  registra({"tempo parse keys", segundosDesde(t1)});
  return doc;
}

// The caller resolves `arqId` to a path; a missing or empty one throws ErroBusca before the disk
// is touched. The links start at `arqId` itself, so the local path does not enter them.
json VorsaBusca::json_busca_palavras_doc(std::string_view arqId,
                                         const std::optional<std::string>& caminho,
                                         int n_palavras_chave) const {
  if (!caminho || caminho->empty()) {
    throw ErroBusca("arquivo não encontrado ou não permitido: " + std::string(arqId));
  }
  auto t0 = Relogio::now();
  // A list of one, so that the document takes the same way through grafoDeChaves as the web pages.
  std::vector<TextoPagina> textos = {{*caminho, textoDocumentoLocal(*caminho)}};
  registra({"tempo download", segundosDesde(t0)});
  auto t1 = Relogio::now();
  const std::string de(arqId);
  json doc = grafoDeChaves(
      textos, [&de](const TextoPagina&) { return de; }, n_palavras_chave);
  registra({"tempo parse keys", segundosDesde(t1)});
  return doc;
}

// Gives the text as UTF-8 for PDF and DOCX and as Latin-1 converted by deLatin1 for the rest. An
// extension in kExtensoesNaoLidas gives an empty text, hence no keywords. Unlike textoURL, it lets
// an exception from the extractor reach the caller.
std::string VorsaBusca::textoDocumentoLocal(const fs::path& caminho) const {
  const std::string ext = caminho.extension().string();
  if (std::find(kExtensoesNaoLidas.begin(), kExtensoesNaoLidas.end(), ext) !=
      kExtensoesNaoLidas.end()) {
    return {};
  }
  if (ext == ".pdf" || ext == ".docx") {
    std::string bytes = documentos::extraiTexto(caminho, ext, documentos::Codificacao::utf8);
    // Invalid UTF-8 is logged and treated as an unreadable file, so broken text does not get into
    // the JSON document.
    if (!texto::utf8Valido(bytes)) {
      registra({"o texto extraído não é UTF-8 válido"});
      registra({"não conseguiu ler arquivo ", caminho.string(), ":"});
      return {};
    }
    registra({"em", "utf-8"});
    return bytes;
  }
  std::string bytes = documentos::extraiTexto(caminho);
  registra({"em", "latin-1"});
  return unicode::deLatin1(bytes);
}

}  // namespace busca
