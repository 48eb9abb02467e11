#include "sqlite_cnpj/mapa_leitura.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

namespace vorsa_sqlite_cnpj::interno {

namespace {

constexpr const char* kNome = "vorsa_mapa_leitura";

// The map of one whole file, unmapped when its last holder lets it go.
struct Mapa {
  dev_t dispositivo = 0;
  ino_t inode = 0;
  sqlite3_int64 tamanho = 0;
  const char* dados = nullptr;

  Mapa() = default;
  Mapa(const Mapa&) = delete;
  Mapa& operator=(const Mapa&) = delete;
  ~Mapa() {
    if (dados != nullptr) {
      ::munmap(const_cast<char*>(dados), static_cast<std::size_t>(tamanho));
    }
  }
};

// The current map of each path. It keeps a map alive between requests; the
// connections that read a file hold its map too.
std::mutex gTravaMapas;
std::map<std::string, std::shared_ptr<const Mapa>> gMapas;

// The map of the file at caminho as it is now: the kept one while the path
// names the same file with the same size, else a new one. Nothing for a file
// that cannot be mapped (missing, empty, not a regular file): it is then
// read through the default VFS.
std::shared_ptr<const Mapa> mapaDe(const char* caminho) {
  int fd = ::open(caminho, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    ::close(fd);
    return nullptr;
  }
  std::lock_guard trava(gTravaMapas);
  std::shared_ptr<const Mapa>& atual = gMapas[caminho];
  if (atual && atual->dispositivo == st.st_dev && atual->inode == st.st_ino &&
      atual->tamanho == st.st_size) {
    ::close(fd);
    return atual;
  }
  void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) {
    atual.reset();
    return nullptr;
  }
  auto novo = std::make_shared<Mapa>();
  novo->dispositivo = st.st_dev;
  novo->inode = st.st_ino;
  novo->tamanho = st.st_size;
  novo->dados = static_cast<const char*>(p);
  atual = novo;
  return novo;
}

sqlite3_vfs* gPadrao = nullptr;

// An open file: the default VFS's file follows this header in the memory
// that SQLite gives (szOsFile covers both).
struct Arquivo {
  sqlite3_file base;
  std::shared_ptr<const Mapa> mapa;
  // Bytes of the map that may be read now: the size of the file when this
  // connection took its shared lock (no SQLite writer cuts the file while it
  // is held), 0 without a lock.
  sqlite3_int64 legivel = 0;

  // True when [pos, pos + n) may be read from the map.
  bool contem(sqlite3_int64 pos, int n) const { return pos >= 0 && n >= 0 && pos + n <= legivel; }
};
constexpr std::size_t kInicioReal =
    (sizeof(Arquivo) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

Arquivo* deste(sqlite3_file* f) { return reinterpret_cast<Arquivo*>(f); }
sqlite3_file* real(sqlite3_file* f) {
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kInicioReal);
}

int fecha(sqlite3_file* f) {
  sqlite3_file* r = real(f);
  int rc = r->pMethods->xClose(r);
  deste(f)->~Arquivo();
  return rc;
}

int le(sqlite3_file* f, void* destino, int n, sqlite3_int64 pos) {
  const Arquivo* a = deste(f);
  if (a->contem(pos, n)) {
    std::memcpy(destino, a->mapa->dados + pos, static_cast<std::size_t>(n));
    return SQLITE_OK;
  }
  sqlite3_file* r = real(f);
  return r->pMethods->xRead(r, destino, n, pos);
}

// Pages inside the map are handed out in place; SQLite reads the others.
int entrega(sqlite3_file* f, sqlite3_int64 pos, int n, void** p) {
  const Arquivo* a = deste(f);
  *p = a->contem(pos, n) ? const_cast<char*>(a->mapa->dados + pos) : nullptr;
  return SQLITE_OK;
}

int devolve(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

int controla(sqlite3_file* f, int op, void* arg) {
  // The map is this VFS's own, of the whole file: the default VFS must not
  // map the file again, and the size asked for changes nothing.
  if (op == SQLITE_FCNTL_MMAP_SIZE) {
    const Arquivo* a = deste(f);
    *static_cast<sqlite3_int64*>(arg) = a->mapa ? a->mapa->tamanho : 0;
    return SQLITE_OK;
  }
  sqlite3_file* r = real(f);
  return r->pMethods->xFileControl(r, op, arg);
}

int trava(sqlite3_file* f, int nivel) {
  sqlite3_file* r = real(f);
  int rc = r->pMethods->xLock(r, nivel);
  Arquivo* a = deste(f);
  if (rc == SQLITE_OK && nivel == SQLITE_LOCK_SHARED && a->mapa) {
    sqlite3_int64 n = 0;
    a->legivel = r->pMethods->xFileSize(r, &n) == SQLITE_OK ? std::min(n, a->mapa->tamanho) : 0;
  }
  return rc;
}

int destrava(sqlite3_file* f, int nivel) {
  if (nivel == SQLITE_LOCK_NONE) {
    deste(f)->legivel = 0;
  }
  return real(f)->pMethods->xUnlock(real(f), nivel);
}

int escreve(sqlite3_file* f, const void* d, int n, sqlite3_int64 pos) {
  return real(f)->pMethods->xWrite(real(f), d, n, pos);
}
int trunca(sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); }
int sincroniza(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int tamanho(sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); }
int reservado(sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); }
int setor(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int caracteristicas(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int shmMapeia(sqlite3_file* f, int regiao, int tam, int estende, void volatile** p) {
  const sqlite3_io_methods* m = real(f)->pMethods;
  return m->iVersion >= 2 ? m->xShmMap(real(f), regiao, tam, estende, p) : SQLITE_IOERR;
}
int shmTrava(sqlite3_file* f, int pos, int n, int flags) {
  const sqlite3_io_methods* m = real(f)->pMethods;
  return m->iVersion >= 2 ? m->xShmLock(real(f), pos, n, flags) : SQLITE_IOERR;
}
void shmBarreira(sqlite3_file* f) {
  const sqlite3_io_methods* m = real(f)->pMethods;
  if (m->iVersion >= 2) {
    m->xShmBarrier(real(f));
  }
}
int shmDesmapeia(sqlite3_file* f, int apaga) {
  const sqlite3_io_methods* m = real(f)->pMethods;
  return m->iVersion >= 2 ? m->xShmUnmap(real(f), apaga) : SQLITE_OK;
}

const sqlite3_io_methods kMetodos = {
    3,        fecha,       le,           escreve,  trunca,  sincroniza,      tamanho,
    trava,    destrava,    reservado,    controla, setor,   caracteristicas, shmMapeia,
    shmTrava, shmBarreira, shmDesmapeia, entrega,  devolve,
};

int abre(sqlite3_vfs*, const char* nome, sqlite3_file* f, int flags, int* flagsSaida) {
  sqlite3_file* r = real(f);
  int rc = gPadrao->xOpen(gPadrao, nome, r, flags, flagsSaida);
  if (rc != SQLITE_OK) {
    if (r->pMethods != nullptr) {
      r->pMethods->xClose(r);
    }
    f->pMethods = nullptr;
    return rc;
  }
  auto* a = new (f) Arquivo{};
  if (nome != nullptr && (flags & SQLITE_OPEN_MAIN_DB) != 0 &&
      (flags & SQLITE_OPEN_READONLY) != 0) {
    a->mapa = mapaDe(nome);
  }
  a->base.pMethods = &kMetodos;
  return SQLITE_OK;
}

}  // namespace

const char* vfsMapaLeitura() {
  static const char* nome = [] {
    gPadrao = sqlite3_vfs_find(nullptr);
    if (gPadrao == nullptr) {
      throw std::runtime_error("vfsMapaLeitura: SQLite sem VFS padrão");
    }
    static sqlite3_vfs vfs = *gPadrao;
    vfs.zName = kNome;
    vfs.szOsFile = static_cast<int>(kInicioReal) + gPadrao->szOsFile;
    vfs.xOpen = abre;
    vfs.pNext = nullptr;
    int rc = sqlite3_vfs_register(&vfs, 0);
    if (rc != SQLITE_OK) {
      throw std::runtime_error(std::string("vfsMapaLeitura: ") + sqlite3_errstr(rc));
    }
    return kNome;
  }();
  return nome;
}

}  // namespace vorsa_sqlite_cnpj::interno
