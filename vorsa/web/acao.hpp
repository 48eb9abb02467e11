#pragma once
// The optional action plug-in vorsa_acao.so of the working folder, given an
// action name and a graph document.
#include <filesystem>
#include <optional>
#include <string>

#include "http/tipos.hpp"

namespace vorsa {

// Calls the optional action plug-in; nullopt when it is not loaded or fails.
std::optional<http::json> chamaAcao(const std::string& acao, const http::json& grafo);
bool acaoCarregada();
// Tries to load the plug-in library from `pasta`; silently nothing on failure.
void carregaAcao(const std::filesystem::path& pasta);

}  // namespace vorsa
