// Standalone reader of the chart binding: parses one ANX file and writes it
// again to standard output.
#include <iostream>

#include "modulos/i2/anx_leitura.hpp"

int main(int argc, char** argv) { return i2::anxMain(argc, argv, std::cout, std::cerr); }
