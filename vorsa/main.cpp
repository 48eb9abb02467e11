/*
 * Passes the command line to vorsa::executa, whose result is the exit status.
 */
#include "vorsa.hpp"

int main(int argc, char** argv) { return vorsa::executa(argc, argv); }
