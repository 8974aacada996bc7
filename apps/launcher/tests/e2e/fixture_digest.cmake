# cmake -DROM=<fixture.gba> -DOUT=<header> -P fixture_digest.cmake: the fixture's SHA-1 as a constant.
file(SHA1 "${ROM}" digest)
file(CONFIGURE OUTPUT "${OUT}" CONTENT "#pragma once\n#include <string_view>\ninline constexpr std::string_view kFixtureSha1 = \"@digest@\";\n" @ONLY)
