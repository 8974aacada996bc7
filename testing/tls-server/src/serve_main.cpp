// tls-serve <ca file> <serve|stall>: the test server as a program for end-to-end scripts. It writes
// the test authority's certificate to the file, prints its port as the first line, then each target
// it is asked for, one a line, as the requests come (so a script can wait for one), and serves until
// its standard input closes. "serve" answers a language index with one language, its PO file and
// a tag list with v0.9.0; "stall" takes every request and never answers.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "tls_server/tls_server.hpp"

namespace {

constexpr std::string_view kFrenchPo =
    "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
    "msgctxt \"port/launcher/translation\"\nmsgid \"Translation\"\nmsgstr \"Traduction\"\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tls-serve <ca file> <serve|stall>\n";
    return 2;
  }
  const std::string_view mode = argv[2];
  tls_test::write_ca_file(argv[1]);
  tls_test::TlsServer server;
  if (mode == "stall") {
    server.route("*", tls_test::Route{.pace = tls_test::Route::Pace::StallAfterHandshake});
  } else {
    server.route("/po/languages.json",
                 tls_test::Route{.body = R"({"languages":[{"code":"fr","name":"Francais","file":"po/fr.po"}]})"});
    server.route("/po/fr.po", tls_test::Route{.body = std::string(kFrenchPo)});
    server.route("/repos/tester/re-voraks-tellan/tags?per_page=100", tls_test::Route{.body = R"([{"name":"v0.9.0"}])"});
  }
  std::cout << server.port() << std::endl;
  std::atomic<bool> input_open{true};
  std::thread reader([&] {
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    input_open = false;
  });
  std::size_t printed = 0;
  const auto print_new = [&] {
    const auto requests = server.requests();
    for (; printed < requests.size(); ++printed) std::cout << requests[printed].target << '\n';
    std::cout.flush();
  };
  while (input_open) {
    print_new();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  reader.join();
  print_new();
  return 0;
}
