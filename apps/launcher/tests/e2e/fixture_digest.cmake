# cmake -DROM=<fixture.gba> -DOUT=<header> -P fixture_digest.cmake: the fixture's SHA-1 as a constant.
cmake_minimum_required(VERSION 3.25)
file(SHA1 "${ROM}" digest)
file(WRITE "${OUT}" "#pragma once\n#include <string_view>\ninline constexpr std::string_view kFixtureSha1 = \"${digest}\";\n")
