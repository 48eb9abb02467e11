#pragma once
// What the files of the user files store share; not part of its contract.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/tipos.hpp"

namespace arquivos::interno {

inline constexpr const char* kMsgDemo = "Opção não disponível na versão DEMO.";
inline constexpr const char* kMsgNaoAutorizada = "Solicitação não autorizada";
inline constexpr const char* kMsgNaoLocalizado = "Arquivo não localizado";

bool contem(const std::vector<std::string>& lista, const std::string& valor);
// A file name without folder part can be joined to a folder without leaving it.
bool nomeSemPasta(std::string_view nome);
// The name holds a "/" or a "\\".
bool temParteDePasta(std::string_view nome);
bool arquivoRegular(const std::filesystem::path& caminho);
// A JSON answer {"mensagem": mensagem}.
http::Resposta respostaMensagem(const std::string& mensagem);
// The user files folder must exist before anything is stored in it.
void criaPasta(const std::filesystem::path& pasta);

// Writes `conteudo` under a work name and gives it the first free name of
// `candidatos`; nullopt when writing fails or every name is taken (then
// `todosOcupados`), leaving nothing behind.
std::optional<std::filesystem::path> gravaNoPrimeiroLivre(
    const std::vector<std::filesystem::path>& candidatos, std::string_view conteudo,
    bool& todosOcupados);
// nomeArquivoNovo, telling apart every name taken (`todosOcupados`) from a
// failed write.
std::optional<std::filesystem::path> gravaNumerado(const std::filesystem::path& nome,
                                                   std::string_view conteudo, bool& todosOcupados);
// The answer of a save or upload that stored nothing.
http::Resposta naoGravado(bool todosOcupados, const std::string& nome);

// DELETE of the stored file `caminho` (named `nome`, asked as `arquivopath`):
// its content as the answer, the file removed when it is a graph (.json).
// Others than the local user delete only the names a remote save gives.
http::Resposta apagaArquivo(const http::Requisicao& req, const std::filesystem::path& caminho,
                            const std::string& nome, std::string_view arquivopath);

}  // namespace arquivos::interno
