// vekpack: builds Vek archives and installers. See `vekpack --help`.
#include "vekpack/packer.h"

int main(int argc, char** argv) { return vekpack::vekpackMain(argc, argv); }
