# Every dependency comes from a Debian package installed by scripts/setup.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GMP REQUIRED IMPORTED_TARGET gmp gmpxx)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(fmt REQUIRED)
find_package(Threads REQUIRED)
# The workbooks of the price import: the archive and its XML, streamed.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
if(NOT TOBREK_FUZZ)
  find_package(SQLite3 REQUIRED)
  find_package(GTest REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  # The open and save dialogs' helper program only; the program links none.
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  # The main window's title on X.
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  if(TOBREK_BENCH)
    find_package(benchmark REQUIRED)
  endif()
  include(GoogleTest)
endif()
