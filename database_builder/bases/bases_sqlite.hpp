#pragma once
// Small SQLite helpers that the parts of the build tool share: paths of the
// database files in the data folder, read-only URIs for inputs, scripts
// split at ";", free disk space and SQLite's own temporary folder. A piece
// of a script is blank when texto::aparaBrancos leaves nothing of it.
#include <string>
#include <string_view>
#include <vector>

#include "comum/sqlite_db.hpp"

namespace bases_sqlite {

// `nome` inside `pasta`, with every "\" written as "/".
std::string caminhoNaPasta(const std::string& pasta, std::string_view nome);

// The read-only "file:" URI of an input (comum's SQLite layer).
using sqlite::uriSoLeitura;

// The script split at every ";", every piece kept (the last one is what
// follows the final ";", usually blank).
std::vector<std::string> divideScript(std::string_view script);

// The folder where SQLite writes its temporary files (sort spills), found as
// SQLite does on this system.
std::string pastaTemporariaSqlite();

// Free space of the disk that holds `caminho`, in bytes. Throws
// std::runtime_error naming the path when it cannot be read.
double espacoLivreBytes(const std::string& caminho);

// The memory map of every database file that parts 03 and 04 open, set on
// each file of a connection. Their reads are sequential scans and index
// walks in key order, which the map serves no faster than SQLite's own
// reads; its size bounds the mapped pages that count as the process's
// resident memory, at most six maps while both parts run.
constexpr long long kMapaMemoria = 64LL << 20;  // bytes

// Sets the C library's allocator for the parts' large buffers that live for
// one statement or stage (above all SQLite's sort runs, of up to 16 MiB):
// every block of kBlocoEmMapa bytes or more gets pages of its own from the
// system and gives them back when it is freed. By default glibc raises that
// threshold after the first such block is freed (up to 32 MiB) and then
// keeps the later ones in the arena of the thread that freed them, each
// thread its own: with twenty threads of parts 03 and 04 at once, hundreds
// of megabytes free but held. The batches of part 04's
// parsing threads (about 4 MiB, one after another) stay below it and are
// served from memory already in use. Each part calls it when it begins;
// calling it again changes nothing.
constexpr int kBlocoEmMapa = 8 << 20;  // bytes
void ajustaAlocador();

// Hands back to the system the memory that the C library's allocator keeps
// free (glibc's malloc_trim: the free pages of every thread's arena, not
// only the top of the heap). The parts call it when a stage that held large
// page caches and sort buffers ends, so that what the next stage allocates
// does not come on top of what the last one freed but the allocator kept.
void devolveMemoriaLivre();

// Worker threads to use for parallel work: the cores the calling thread may
// run on (at least 1).
int threadsDisponiveis();

}  // namespace bases_sqlite
