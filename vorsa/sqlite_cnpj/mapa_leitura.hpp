#pragma once
// A SQLite VFS for the read-only database files of the engine: each file is
// mapped into memory once and the map is kept for the life of the process,
// so that the connections of every request read its pages straight from the
// system's page cache, without a read call, a copy or a page fault of their
// own. Other files, and pages beyond the map, go to the default VFS.
//
// A file is mapped when a connection opens it read-only as a main or
// attached database; when the file at that path is another one (replaced by
// a rename, or its size changed) the next opening maps it anew, and the old
// map goes once no connection reads it.
//
// A connection reads from the map only while it holds its shared lock, and
// no further than the size of the file when it took the lock, so SQLite
// writers of the same file (the local database) are safe. As with any map
// of a file, a file cut short in place by another program while a
// connection reads it ends the process (SIGBUS): replace the databases by
// renaming a new file over them, or with the server stopped.

namespace vorsa_sqlite_cnpj::interno {

// The name of the VFS (registered, not as the default, on the first call);
// URIs name it with "vfs=".
const char* vfsMapaLeitura();

}  // namespace vorsa_sqlite_cnpj::interno
