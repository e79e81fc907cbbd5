// The repository's folder, for the tests, fuzz targets and benchmarks that
// read files kept beside the code. It is compiled into one generated source
// that only they link, not into every file's flags, so that the compiler
// cache serves every checkout of the repository alike; the program itself
// fails to link if it ever uses it.
#pragma once

extern "C" const char *tobrek_source_dir();
#define TOBREK_SOURCE_DIR tobrek_source_dir()
