/*
 * Turns the text of an ini file into a Configuracao and keeps the copy in force for the process.
 * le reads the whole file and gives its bytes to Ini, which splits them into sections and
 * lower-cased keys; le then takes out each setting through local lambdas that apply a fallback or
 * throw ErroConfiguracao. le does not install its result: configuracao() shows the built-in
 * defaults until define is called. The shared object has no lock, so define has to run before
 * other threads start reading.
 */
#include "configura.hpp"

#include <unicode/unistr.h>

#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace configura {

namespace {

Configuracao gConfiguracao;

// Length of the white-space character at the start of `s` (ASCII and the
// Unicode spaces), 0 when there is none.
size_t espacoNoInicio(std::string_view s) {
  if (s.empty()) {
    return 0;
  }
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x1f)) {
    return 1;
  }
  // Entries are two or three bytes long and none is a prefix of another, so their order does not
  // affect the match. The longest length is also the limit of the loop in espacoNoFim.
  static constexpr std::string_view kEspacos[] = {
      "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81",
      "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86",
      "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8",
      "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};
  for (std::string_view e : kEspacos) {
    if (s.substr(0, e.size()) == e) {
      return e.size();
    }
  }
  return 0;
}

// Tries the last 1, 2 and 3 bytes and accepts a suffix only when one white-space character fills
// it exactly. For "a\xc2\xa0", n = 1 sees a lone continuation byte and gets 0, then n = 2 gets 2.
// Without the e == n test, the suffix " b" would count as a space although it ends in a letter.
size_t espacoNoFim(std::string_view s) {
  if (s.empty()) {
    return 0;
  }
  for (size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    size_t e = espacoNoInicio(s.substr(s.size() - n));
    if (e == n) {
      return n;
    }
  }
  return 0;
}

// The result is a view into the caller's bytes, so it is valid only as long as they are. Text made
// only of white space ends up empty.
std::string_view apara(std::string_view s) {
  while (size_t n = espacoNoInicio(s)) {
    s.remove_prefix(n);
  }
  while (size_t n = espacoNoFim(s)) {
    s.remove_suffix(n);
  }
  return s;
}

// Goes through ICU so that accented letters are lowered too, not just ASCII. Ill-formed UTF-8
// comes back as replacement characters rather than as an error.
std::string minusculas(std::string_view s) {
  std::string saida;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
      .toLower()
      .toUTF8String(saida);
  return saida;
}

// "http://" or "https://" (in any case) followed by a host.
bool enderecoWeb(std::string_view v) {
  std::string inicio = minusculas(v.substr(0, 8));
  size_t n = inicio.rfind("http://", 0) == 0 ? 7 : inicio.rfind("https://", 0) == 0 ? 8 : 0;
  return n > 0 && v.size() > n && v[n] != '/';
}

// A number written in decimal digits only, within [minimo, maximo].
bool inteiroEntre(std::string_view v, long minimo, long maximo, long& valor) {
  // Nine digits reach at most 999999999, which fits even a 32-bit long, so the sum below cannot
  // overflow. Leading zeros count towards the nine. `valor` is overwritten even when the answer is
  // false: "12x" leaves 12 in it.
  if (v.empty() || v.size() > 9) {
    return false;
  }
  valor = 0;
  for (char c : v) {
    if (c < '0' || c > '9') {
      return false;
    }
    valor = valor * 10 + (c - '0');
  }
  return valor >= minimo && valor <= maximo;
}

[[noreturn]] void erroLinha(const std::string& arquivo, int linha, const std::string& texto) {
  throw ErroConfiguracao(arquivo + ": linha " + std::to_string(linha) + ": " + texto);
}

}  // namespace

const Configuracao& configuracao() { return gConfiguracao; }

void define(Configuracao nova) { gConfiguracao = std::move(nova); }

Ini::Ini(std::string_view texto, std::string nomeArquivo) {
  // Left in place, the mark would hide the '[' of a first line such as "[ETC]", which would then
  // be refused as text outside a section.
  if (texto.substr(0, 3) == "\xef\xbb\xbf") {
    texto.remove_prefix(3);
  }
  // Both pointers refer to elements inside secoes_. std::map does not move its elements on
  // insertion, so they stay valid while sections and keys are added.
  std::map<std::string, std::string>* secao = nullptr;
  std::string* valorAtual = nullptr;
  size_t recuoChave = 0;
  int numero = 0;
  while (!texto.empty()) {
    size_t fim = texto.find('\n');
    std::string_view linha = texto.substr(0, fim);
    texto.remove_prefix(fim == std::string_view::npos ? texto.size() : fim + 1);
    ++numero;
    std::string_view conteudo = apara(linha);
    // A blank line closes the current value, so an indented line after it is read as a new key. A
    // comment line leaves valorAtual alone, and the value can go on after it.
    if (conteudo.empty()) {
      valorAtual = nullptr;
      continue;
    }
    if (conteudo[0] == '#' || conteudo[0] == ';') {
      continue;
    }
    size_t recuo = 0;
    while (recuo < linha.size() && (linha[recuo] == ' ' || linha[recuo] == '\t')) {
      ++recuo;
    }
    // Indentation is compared with that of the key, not with zero, so an indented key can be
    // followed by another at the same depth. With "a = 1" at column 0, a next line "  2" makes the
    // value "1\n2".
    if (valorAtual && recuo > recuoChave) {
      *valorAtual += "\n";
      *valorAtual += conteudo;
      continue;
    }
    valorAtual = nullptr;
    if (conteudo[0] == '[') {
      // The last ']' closes the name, so "[a]b]" names "a]b" and text after that bracket is
      // ignored. fecha == 1 is the empty name "[]".
      size_t fecha = conteudo.rfind(']');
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
    std::string chave = minusculas(apara(conteudo.substr(0, separador)));
    if (secao->count(chave)) {
      erroLinha(nomeArquivo, numero, "chave " + chave + " repetida");
    }
    valorAtual = &((*secao)[chave] = std::string(apara(conteudo.substr(separador + 1))));
    recuoChave = recuo;
  }
}

bool Ini::temSecao(const std::string& secao) const { return secoes_.count(secao) > 0; }

const std::string* Ini::valor(const std::string& secao, std::string_view chave) const {
  std::string k = minusculas(chave);
  // A missing section does not end the search, because [DEFAULT] is still consulted. Callers that
  // need the section itself must ask temSecao first. The pointer returned belongs to this Ini.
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

bool leBooleano(std::string_view texto, bool& ok) {
  std::string t = minusculas(texto);
  ok = true;
  if (t == "1" || t == "yes" || t == "true" || t == "on") {
    return true;
  }
  if (t != "0" && t != "no" && t != "false" && t != "off") {
    ok = false;
  }
  return false;
}

Configuracao le(const std::filesystem::path& caminho) {
  std::string nome = caminho.filename().string();
  std::ifstream arquivo(caminho, std::ios::binary);
  // On Linux a directory can be opened as an input stream, so the stream test alone would let one
  // through as an empty file.
  if (!arquivo || std::filesystem::is_directory(caminho)) {
    throw ErroConfiguracao("O arquivo de configuracao " + nome + " não foi localizado. Parando...");
  }
  std::ostringstream texto;
  texto << arquivo.rdbuf();
  Ini ini(texto.str(), nome);

  auto secao = [&](const std::string& s) {
    if (!ini.temSecao(s)) {
      throw ErroConfiguracao(nome + ": falta a seção [" + s + "]. Parando...");
    }
  };
  auto texto_ = [&](const std::string& s, const std::string& chave) {
    secao(s);
    const std::string* v = ini.valor(s, chave);
    if (!v) {
      throw ErroConfiguracao(nome + ": falta a chave " + chave + " na seção [" + s +
                             "]. Parando...");
    }
    return *v;
  };
  auto booleano = [&](const std::string& s, const std::string& chave) {
    secao(s);
    const std::string* v = ini.valor(s, chave);
    if (!v) {
      return false;
    }
    bool ok = false;
    bool b = leBooleano(*v, ok);
    if (!ok) {
      throw ErroConfiguracao(nome + ": valor inválido para a chave " + chave + " na seção [" + s +
                             "]: \"" + *v +
                             "\" (use 1, yes, true, on, 0, no, false ou off). Parando...");
    }
    return b;
  };

  auto invalido = [&](const std::string& chave, const std::string& v, const std::string& uso) {
    throw ErroConfiguracao(nome + ": valor inválido para a chave " + chave + " na seção [ETC]: \"" +
                           v + "\" (" + uso + "). Parando...");
  };
  enum class Vazio { Recusa, Aceita };
  auto endereco = [&](const std::string& chave, std::string padrao, Vazio vazio) {
    const std::string* v = ini.valor("ETC", chave);
    if (!v) {
      return padrao;
    }
    if (v->empty() && vazio == Vazio::Aceita) {
      return std::string();
    }
    if (!enderecoWeb(*v)) {
      invalido(chave, *v, "use um endereço que comece com http:// ou https://");
    }
    return *v;
  };
  auto semBarraFinal = [](std::string v) {
    while (!v.empty() && v.back() == '/') {
      v.pop_back();
    }
    return v;
  };
  auto inteiro = [&](const std::string& chave, long padrao, long minimo, long maximo) {
    const std::string* v = ini.valor("ETC", chave);
    long n = padrao;
    if (v && !inteiroEntre(*v, minimo, maximo, n)) {
      invalido(
          chave, *v,
          "use um número inteiro de " + std::to_string(minimo) + " a " + std::to_string(maximo));
    }
    return n;
  };

  Configuracao c;
  c.pasta_cnpj = texto_("FOLDER", "dados-publicos");
  c.pasta_zip = texto_("FOLDER", "dados-publicos-zip");
  // This call also proves that [ETC] exists. endereco and inteiro do not check the section
  // themselves, so they have to come after it.
  c.bwebapp = booleano("ETC", "roda_como_webapp");
  c.btesteDownload = booleano("ETC", "teste_download");
  c.url_dados_abertos = texto_("ETC", "url_dados_abertos");
  c.url_site_vorsa = semBarraFinal(endereco("url_site_vorsa", "", Vazio::Aceita));
  c.url_servidor_arquivos =
      semBarraFinal(endereco("url_servidor_arquivos", kServidorArquivosPadrao, Vazio::Recusa));
  c.url_portal_dados = endereco("url_portal_dados", kPortalDadosPadrao, Vazio::Recusa);
  c.downloads_simultaneos = static_cast<int>(
      inteiro("downloads_simultaneos", c.downloads_simultaneos, 1, kMaxDownloadsSimultaneos));
  c.tempo_limite_download =
      inteiro("tempo_limite_download", c.tempo_limite_download, 1, kMaxTempoLimiteDownload);
  return c;
}

}  // namespace configura
