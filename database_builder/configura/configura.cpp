/*
 * Loads the settings of an ini file and holds the set in force. Bytes go from texto::leArquivo
 * into Ini, which builds a map of sections, and then through Valores, which converts each stored
 * text to the kind a setting needs or throws. le assembles the results into a Configuracao and
 * returns it; the shared object changes only when a caller passes one to define. configuracao()
 * returns a reference to that object, so whoever keeps the reference sees a later define, and no
 * lock guards the two.
 */
#include "configura/configura.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "comum/texto.hpp"

namespace configura {

namespace {

Configuracao gConfiguracao;

// "http://" or "https://" (in any case) followed by a host.
bool enderecoWeb(std::string_view v) {
  std::string inicio = texto::minusculas(v.substr(0, 8));
  size_t n = inicio.rfind("http://", 0) == 0 ? 7 : inicio.rfind("https://", 0) == 0 ? 8 : 0;
  return n > 0 && v.size() > n && v[n] != '/';
}

// A number written in decimal digits only, within [minimo, maximo].
bool inteiroEntre(std::string_view v, long minimo, long maximo, long& valor) {
  std::optional<int64_t> n = texto::inteiro(v, texto::Escrita::digitos, texto::Excesso::recusa);
  // The limits are tested on the 64-bit value, so the cast to long below cannot truncate. On
  // failure `valor` keeps what the caller had put there.
  if (!n || *n < minimo || *n > maximo) {
    return false;
  }
  valor = static_cast<long>(*n);
  return true;
}

[[noreturn]] void erroLinha(const std::string& arquivo, int linha, const std::string& texto) {
  throw ErroConfiguracao(arquivo + ": linha " + std::to_string(linha) + ": " + texto);
}

}  // namespace

const Configuracao& configuracao() { return gConfiguracao; }

void define(Configuracao nova) { gConfiguracao = std::move(nova); }

Ini::Ini(std::string_view texto, std::string nomeArquivo) {
  if (texto.substr(0, 3) == "\xef\xbb\xbf") {
    texto.remove_prefix(3);
  }
  std::map<std::string, std::string>* secao = nullptr;
  // Points at the value that indented lines may still extend, or is null when none is open. It
  // refers to an element of a std::map, which stays in place when other keys are inserted.
  std::string* valorAtual = nullptr;
  size_t recuoChave = 0;
  int numero = 0;
  while (!texto.empty()) {
    size_t fim = texto.find('\n');
    std::string_view linha = texto.substr(0, fim);
    texto.remove_prefix(fim == std::string_view::npos ? texto.size() : fim + 1);
    ++numero;
    // The parameter `texto` does not hide the namespace here, since a name before :: is looked up
    // only among namespaces, types and templates.
    std::string_view conteudo = texto::aparaVista(linha);
    if (conteudo.empty()) {
      valorAtual = nullptr;
      continue;
    }
    // Tested before the continuation rule, so an indented '#' or ';' line inside a long value is
    // dropped and the value stays open for the line after it.
    if (conteudo[0] == '#' || conteudo[0] == ';') {
      continue;
    }
    size_t recuo = 0;
    // Counts raw bytes of the untrimmed line, a tab counting as one, so mixing tabs and spaces
    // changes what is deeper than the key.
    while (recuo < linha.size() && (linha[recuo] == ' ' || linha[recuo] == '\t')) {
      ++recuo;
    }
    if (valorAtual && recuo > recuoChave) {
      *valorAtual += "\n";
      *valorAtual += conteudo;
      continue;
    }
    valorAtual = nullptr;
    if (conteudo[0] == '[') {
      size_t fecha = conteudo.rfind(']');
      // fecha == 1 means nothing stands between the brackets. The name is taken as written,
      // without trimming, so "[ ETC ]" is a different section from "[ETC]".
      if (fecha == std::string_view::npos || fecha == 1) {
        erroLinha(nomeArquivo, numero, "linha inválida: " + std::string(conteudo));
      }
      std::string nome(conteudo.substr(1, fecha - 1));
      if (secoes_.count(nome)) {
        erroLinha(nomeArquivo, numero, "seção [" + nome + "] repetida");
      }
      secao = &secoes_[nome];
      continue;
    }
    if (!secao) {
      erroLinha(nomeArquivo, numero, "linha fora de seção: " + std::string(conteudo));
    }
    size_t separador = conteudo.find_first_of("=:");
    if (separador == std::string_view::npos || separador == 0) {
      erroLinha(nomeArquivo, numero, "linha inválida: " + std::string(conteudo));
    }
    std::string chave = texto::minusculas(texto::aparaVista(conteudo.substr(0, separador)));
    // The key is already lower-cased, so "Chave" and "chave" in one section are a duplicate. The
    // same key in [DEFAULT] and in another section is not.
    if (secao->count(chave)) {
      erroLinha(nomeArquivo, numero, "chave " + chave + " repetida");
    }
    // Keeps the address of the stored string, not of a copy, because continuation lines append to
    // it directly.
    valorAtual =
        &((*secao)[chave] = std::string(texto::aparaVista(conteudo.substr(separador + 1))));
    recuoChave = recuo;
  }
}

bool Ini::temSecao(const std::string& secao) const { return secoes_.count(secao) > 0; }

const std::string* Ini::valor(const std::string& secao, std::string_view chave) const {
  std::string k = texto::minusculas(chave);
  // The section's own value wins over the one of [DEFAULT]. With a key set to 1 in [DEFAULT] and 0
  // in [ETC], asking for [ETC] gives 0.
  for (const std::string& nome : {secao, std::string("DEFAULT")}) {
    auto s = secoes_.find(nome);
    if (s == secoes_.end()) {
      continue;
    }
    auto v = s->second.find(k);
    if (v != s->second.end()) {
      return &v->second;
    }
  }
  return nullptr;
}

// The return value is false both for a real "off" and for unknown text, so callers must look at
// `ok` before using it. The text is compared untrimmed; values from Ini arrive trimmed.
bool leBooleano(std::string_view texto, bool& ok) {
  std::string t = texto::minusculas(texto);
  ok = true;
  if (t == "1" || t == "yes" || t == "true" || t == "on") {
    return true;
  }
  if (t != "0" && t != "no" && t != "false" && t != "off") {
    ok = false;
  }
  return false;
}

namespace {

// The settings' values of one ini file, each read by its kind; a value that
// cannot be used throws ErroConfiguracao naming the file, the section and
// the key.
class Valores {
 public:
  // Keeps a reference to the Ini and not a copy, so the Ini must outlive this object; le declares
  // them in that order.
  Valores(const Ini& ini, std::string nome) : ini_(ini), nome_(std::move(nome)) {}

  // A required text.
  std::string texto(const std::string& secao, const std::string& chave) const {
    // Needed because valor falls back to [DEFAULT]: without this check a file lacking the whole
    // section could still seem to have the key.
    exigeSecao(secao);
    const std::string* v = ini_.valor(secao, chave);
    if (!v) {
      throw ErroConfiguracao(nome_ + ": falta a chave " + chave + " na seção [" + secao +
                             "]. Parando...");
    }
    return *v;
  }

  // A boolean, false when absent.
  bool booleano(const std::string& secao, const std::string& chave) const {
    exigeSecao(secao);
    const std::string* v = ini_.valor(secao, chave);
    if (!v) {
      return false;
    }
    bool ok = false;
    bool b = leBooleano(*v, ok);
    if (!ok) {
      throw ErroConfiguracao(nome_ + ": valor inválido para a chave " + chave + " na seção [" +
                             secao + "]: \"" + *v +
                             "\" (use 1, yes, true, on, 0, no, false ou off). Parando...");
    }
    return b;
  }

  enum class Vazio { Recusa, Aceita };
  // An http:// or https:// address of [ETC], `padrao` when absent; with
  // Vazio::Aceita an empty value stays empty.
  std::string endereco(const std::string& chave, std::string padrao, Vazio vazio) const {
    const std::string* v = ini_.valor("ETC", chave);
    if (!v) {
      return padrao;
    }
    // With Vazio::Recusa an empty value goes on to enderecoWeb, fails there and throws. Only an
    // absent key gives `padrao`, which is returned unchecked.
    if (v->empty() && vazio == Vazio::Aceita) {
      return std::string();
    }
    if (!enderecoWeb(*v)) {
      invalido(chave, *v, "use um endereço que comece com http:// ou https://");
    }
    return *v;
  }

  // A whole number of [ETC] within [minimo, maximo], `padrao` when absent.
  long inteiro(const std::string& chave, long padrao, long minimo, long maximo) const {
    const std::string* v = ini_.valor("ETC", chave);
    long n = padrao;
    // An absent key skips the range test and leaves n at `padrao`, so a default has to lie within
    // its own limits.
    if (v && !inteiroEntre(*v, minimo, maximo, n)) {
      invalido(
          chave, *v,
          "use um número inteiro de " + std::to_string(minimo) + " a " + std::to_string(maximo));
    }
    return n;
  }

 private:
  void exigeSecao(const std::string& secao) const {
    if (!ini_.temSecao(secao)) {
      throw ErroConfiguracao(nome_ + ": falta a seção [" + secao + "]. Parando...");
    }
  }

  [[noreturn]] void invalido(const std::string& chave, const std::string& v,
                             const std::string& uso) const {
    throw ErroConfiguracao(nome_ + ": valor inválido para a chave " + chave +
                           " na seção [ETC]: \"" + v + "\" (" + uso + "). Parando...");
  }

  const Ini& ini_;
  std::string nome_;
};

std::string semBarraFinal(std::string v) {
  while (!v.empty() && v.back() == '/') {
    v.pop_back();
  }
  return v;
}

}  // namespace

Configuracao le(const std::filesystem::path& caminho) {
  std::string nome = caminho.filename().string();
  std::optional<std::string> bytes = texto::leArquivo(caminho);
  if (!bytes) {
    throw ErroConfiguracao("O arquivo de configuracao " + nome + " não foi localizado. Parando...");
  }
  Ini ini(*bytes, nome);
  Valores valores(ini, nome);
  using Vazio = Valores::Vazio;

  Configuracao c;
  // The first setting that fails throws, so this order decides which problem the user is told
  // about. The reads of [ETC] through booleano come before endereco and inteiro, which rely on
  // that section having been checked.
  c.pasta_cnpj = valores.texto("FOLDER", "dados-publicos");
  c.pasta_zip = valores.texto("FOLDER", "dados-publicos-zip");
  c.bwebapp = valores.booleano("ETC", "roda_como_webapp");
  c.btesteDownload = valores.booleano("ETC", "teste_download");
  c.url_dados_abertos = valores.texto("ETC", "url_dados_abertos");
  c.url_site_vorsa = semBarraFinal(valores.endereco("url_site_vorsa", "", Vazio::Aceita));
  c.url_servidor_arquivos = semBarraFinal(
      valores.endereco("url_servidor_arquivos", kServidorArquivosPadrao, Vazio::Recusa));
  c.url_portal_dados = valores.endereco("url_portal_dados", kPortalDadosPadrao, Vazio::Recusa);
  // The default comes from the member's own initial value, so it is written in one place. The
  // range test bounds the number before it is narrowed to int.
  c.downloads_simultaneos = static_cast<int>(valores.inteiro(
      "downloads_simultaneos", c.downloads_simultaneos, 1, kMaxDownloadsSimultaneos));
  c.tempo_limite_download =
      valores.inteiro("tempo_limite_download", c.tempo_limite_download, 1, kMaxTempoLimiteDownload);
  return c;
}

}  // namespace configura
