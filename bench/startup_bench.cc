#include "bench.h"
namespace gestor::bench { void RunStartupBench(const Options&) {} }
