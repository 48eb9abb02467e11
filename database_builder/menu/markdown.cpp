#include "menu/markdown.hpp"

#include <cstring>
#include <vector>

#include "comum/texto.hpp"

namespace markdown {

namespace {

std::string escapaHtml(std::string_view texto) {
  return texto::escapaMarcacao(texto, texto::Marcacao::html);
}

}  // namespace

std::string escapaMarkdown(std::string_view texto) {
  std::string s;
  for (char c : texto) {
    if (c == '\\' || c == '`' || c == '*') {
      s += '\\';
    }
    s += c;
  }
  return s;
}

namespace {

bool pontuacao(char c) {
  return c != '\0' && std::strchr("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", c) != nullptr;
}

// The inline markup of one line: escapes, `code`, **bold** and *italic*.
std::string emLinha(std::string_view t) {
  std::string s;
  size_t i = 0;
  while (i < t.size()) {
    char c = t[i];
    if (c == '\\' && i + 1 < t.size() && pontuacao(t[i + 1])) {
      s += escapaHtml(t.substr(i + 1, 1));
      i += 2;
      continue;
    }
    if (c == '`') {
      size_t f = t.find('`', i + 1);
      if (f != std::string_view::npos) {
        s += "<code>" + escapaHtml(t.substr(i + 1, f - i - 1)) + "</code>";
        i = f + 1;
        continue;
      }
    }
    if (c == '*' && t.substr(i, 2) == "**") {
      size_t f = t.find("**", i + 2);
      if (f != std::string_view::npos && f > i + 2) {
        s += "<strong>" + emLinha(t.substr(i + 2, f - i - 2)) + "</strong>";
        i = f + 2;
        continue;
      }
    }
    if (c == '*' && i + 1 < t.size() && t[i + 1] != ' ' && t[i + 1] != '*') {
      size_t f = t.find('*', i + 1);
      if (f != std::string_view::npos && t[f - 1] != ' ') {
        s += "<em>" + emLinha(t.substr(i + 1, f - i - 1)) + "</em>";
        i = f + 1;
        continue;
      }
    }
    s += escapaHtml(t.substr(i, 1));
    ++i;
  }
  return s;
}

// The character of a rule line ("---", "* * *", "==="), or 0.
char regra(std::string_view t) {
  if (t.empty() || (t[0] != '-' && t[0] != '*' && t[0] != '_' && t[0] != '=')) {
    return 0;
  }
  int n = 0;
  for (char c : t) {
    if (c == t[0]) {
      ++n;
    } else if (c != ' ' && c != '\t') {
      return 0;
    }
  }
  return (n >= 3 || (t[0] == '=' && n >= 1)) ? t[0] : 0;
}

// The blocks of a text, line by line.
class Blocos {
 public:
  // One line without blanks at its ends.
  void linha(const std::string& t) {
    if (t.empty()) {
      fechaParagrafo();
      fechaLista();
      return;
    }
    if (regraOuTitulo(t) || tituloComCerquilha(t) || itemDeLista(t)) {
      return;
    }
    fechaLista();
    paragrafo_.push_back(t);
  }

  std::string fim() {
    fechaParagrafo();
    fechaLista();
    return std::move(html_);
  }

 private:
  // Under a paragraph, "---" and "===" make it a heading; elsewhere a rule
  // of "-", "*" or "_" is one.
  bool regraOuTitulo(const std::string& t) {
    char r = regra(t);
    if (!r) {
      return false;
    }
    if (!paragrafo_.empty() && (r == '-' || r == '=')) {
      std::string nivel = r == '=' ? "1" : "2";
      html_ += "<h" + nivel + ">" + linhasDoParagrafo() + "</h" + nivel + ">\n";
      paragrafo_.clear();
      return true;
    }
    if (r == '=') {
      return false;
    }
    fechaParagrafo();
    fechaLista();
    html_ += "<hr>\n";
    return true;
  }

  // "# " to "###### ".
  bool tituloComCerquilha(const std::string& t) {
    if (t[0] != '#') {
      return false;
    }
    size_t n = t.find_first_not_of('#');
    if (n == std::string::npos || n > 6 || t[n] != ' ') {
      return false;
    }
    fechaParagrafo();
    fechaLista();
    std::string nivel = std::to_string(n);
    html_ += "<h" + nivel + ">" + emLinha(texto::aparaBrancos(std::string_view(t).substr(n))) +
             "</h" + nivel + ">\n";
    return true;
  }

  // "- " or "* ".
  bool itemDeLista(const std::string& t) {
    if (t.size() < 2 || (t[0] != '-' && t[0] != '*') || t[1] != ' ') {
      return false;
    }
    fechaParagrafo();
    if (!emLista_) {
      html_ += "<ul>\n";
      emLista_ = true;
    }
    html_ += "<li>" + emLinha(texto::aparaBrancos(std::string_view(t).substr(2))) + "</li>\n";
    return true;
  }

  std::string linhasDoParagrafo() const {
    std::string s;
    for (size_t i = 0; i < paragrafo_.size(); ++i) {
      s += (i ? "<br>" : "") + emLinha(paragrafo_[i]);
    }
    return s;
  }

  void fechaParagrafo() {
    if (paragrafo_.empty()) {
      return;
    }
    html_ += "<p>" + linhasDoParagrafo() + "</p>\n";
    paragrafo_.clear();
  }

  void fechaLista() {
    if (emLista_) {
      html_ += "</ul>\n";
      emLista_ = false;
    }
  }

  std::string html_;
  std::vector<std::string> paragrafo_;
  bool emLista_ = false;
};

}  // namespace

std::string paraHtml(std::string_view md) {
  Blocos blocos;
  for (const std::string& linha : texto::divide(md, '\n')) {
    blocos.linha(texto::aparaBrancos(linha));
  }
  return blocos.fim();
}

}  // namespace markdown
